" Vim syntax file
" Language:    TALVOR DSP assembly (quillon sources, .dsp)
" Maintainer:  TALVOR kit developers

if exists("b:current_syntax")
  finish
endif

syn case match

syn keyword quillonControl   if else while for loop do goto call return ireturn iff
syn keyword quillonStatement constant register struct nop nops_on nops_off emit
syn keyword quillonType      byte word long dspf ieee
syn match   quillonRegister  "\<r\%([1-9]\|1[0-9]\|2[0-2]\)[el]\=\>"
syn match   quillonRegister  "\<\%(r0\|a[0-3]\|pc\)\>"
syn keyword quillonIoRegister ibuf obuf pdr pdr2 piop pir pcw ioc dauc
syn match   quillonDauFunction "\<\%(ic\|oc\|float\|int\|round\|ifalt\|ifaeq\|ifagt\|float24\|int24\|ieee\|dsp\|seed\)\>\ze\s*("
syn keyword quillonCondition pl mi ne eq vc vs cc cs ge lt gt le hi ls auc aus age alt ane aeq avc avs agt ale
syn keyword quillonCondition ibe ibf obf obe pde pdf pie pif syc sys fbc fbs ireq1_lo ireq1_hi ireq2_lo ireq2_hi

" Integers are hexadecimal and start with a digit; fractions only initialise
" dspf and ieee variables.
syn match   quillonNumber    "\<\%(0[xX]\x\+\|\d\x*\)L\=\>"
syn match   quillonFloat     "\<\d\+\%(\.\d\+\%([eE][-+]\=\d\+\)\=\|[eE][-+]\=\d\+\)\>"

" A function: its name at the start of a line, before its body.
syn match   quillonFunction  "^\%(\%(constant\|byte\|word\|long\|dspf\|ieee\)\>\)\@![A-Za-z_]\w*\ze\s*\%({\|$\|/\*\)"
syn match   quillonLabel     "\<[A-Za-z_]\w*\ze\s*:"
syn region  quillonLocation  start="^\s*<" end=">" contains=quillonNumber,quillonComment
syn region  quillonComment   start="/\*" end="\*/" contains=quillonTodo,@Spell
syn keyword quillonTodo      contained TODO FIXME XXX

hi def link quillonControl     Conditional
hi def link quillonStatement   Statement
hi def link quillonType        Type
hi def link quillonRegister    Identifier
hi def link quillonIoRegister  Identifier
hi def link quillonDauFunction Function
hi def link quillonCondition   Operator
hi def link quillonNumber      Number
hi def link quillonFloat       Float
hi def link quillonFunction    Function
hi def link quillonLabel       Label
hi def link quillonLocation    PreProc
hi def link quillonComment     Comment
hi def link quillonTodo        Todo

let b:current_syntax = "quillon"
