#!/usr/bin/env bash
# Checks the editor grammars against DSP sources with grammar_test.mjs.
#   textmate: installs vscode-textmate and vscode-oniguruma (pinned by
#             package-lock.json) into WORK_DIR once, then tokenizes;
#   vim:      has Vim (without any user setup) name the syntax group of
#             every character, then checks those.
# Both first write each source's symbol table with quillon. Skips (77)
# when node, or for the Vim check vim, is not installed.
# usage: run_grammar_test.sh textmate|vim TEST_DIR WORK_DIR QUILLON GRAMMAR SOURCE.dsp...
set -euo pipefail
mode=$1 here=$2 work=$3 quillon=$4 grammar=$5
shift 5
if ! command -v node >/dev/null; then
  echo "node not installed: grammar test skipped"
  exit 77
fi
mkdir -p "$work/symbols"
for source in "$@"; do
  "$quillon" /2 /s -o "$work/symbols" "$source" >"$work/symbols/quillon.log" ||
    { cat "$work/symbols/quillon.log"; echo "FAIL: quillon $source"; exit 1; }
done
if [ "$mode" = vim ]; then
  if ! command -v vim >/dev/null; then
    echo "vim not installed: Vim syntax test skipped"
    exit 77
  fi
  mkdir -p "$work/vim"
  for source in "$@"; do
    out=$work/vim/$(basename "$source").vim.txt
    rm -f "$out"
    vim -Es -N -u NONE -i NONE --cmd "set rtp^=$grammar" --cmd 'filetype on' \
      --cmd "let g:dump_to='$out'" -c "source $here/vim_dump.vim" "$source" </dev/null || true
    [ -s "$out" ] || { echo "FAIL: vim wrote no syntax for $source"; exit 1; }
  done
  exec node "$here/grammar_test.mjs" vim "$work/vim" "$work/symbols" "$@"
fi
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/grammar_test.mjs" textmate "$work" "$grammar" "$work/symbols" "$@"
