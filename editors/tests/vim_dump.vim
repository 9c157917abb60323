" Writes, for the file in the current buffer, the syntax group of every
" character, one line of space-separated names per source line ("-" where
" none), to the file named by g:dump_to. Run by run_grammar_test.sh.
syntax on
" The first line says which filetype detection chose.
let s:out = ["filetype=" . &filetype]
for s:n in range(1, line('$'))
  let s:names = []
  for s:c in range(1, max([col([s:n, '$']) - 1, 0]))
    let s:name = synIDattr(synID(s:n, s:c, 1), 'name')
    call add(s:names, empty(s:name) ? '-' : s:name)
  endfor
  call add(s:out, join(s:names, ' '))
endfor
call writefile(s:out, g:dump_to)
qall!
