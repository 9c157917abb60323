" TALVOR DSP assembly sources. Vim's own detection takes *.dsp for other
" formats, so this overrides it unless the file is a Developer Studio
" project (which starts with a "# Microsoft Developer Studio" line).
autocmd BufRead,BufNewFile *.dsp
      \ if getline(1) !~# '^# Microsoft Developer Studio' | set filetype=quillon | endif
