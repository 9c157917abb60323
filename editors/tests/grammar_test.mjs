// Checks the editor grammars against the kit's own DSP sources: that
// comments, function names, labels, registers, numbers and keywords get
// their scopes. What each source defines is taken from the symbol table
// quillon wrote for it, not from the grammar.
//
// TextMate grammar, tokenized as VS Code does (vscode-textmate with
// vscode-oniguruma from MODULES_DIR/node_modules):
//   node grammar_test.mjs textmate MODULES_DIR GRAMMAR SYMBOLS_DIR SOURCE.dsp...
// Vim syntax, from the groups Vim gave every character (vim_dump.vim wrote
// DUMP_DIR/<source name>.vim.txt):
//   node grammar_test.mjs vim DUMP_DIR SYMBOLS_DIR SOURCE.dsp...
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const mode = process.argv[2];
let scopesOf;
let symbolsDir;
let sources;
if (mode === 'textmate') {
  const [modulesDir, grammarPath, symbols, ...files] = process.argv.slice(3);
  symbolsDir = symbols;
  sources = files;
  scopesOf = await textMateScopes(modulesDir, grammarPath);
} else if (mode === 'vim') {
  const [dumpDir, symbols, ...files] = process.argv.slice(3);
  symbolsDir = symbols;
  sources = files;
  scopesOf = (text, source) => vimScopes(text, path.join(dumpDir, `${path.basename(source)}.vim.txt`));
} else {
  console.log('usage: grammar_test.mjs textmate|vim ...');
  process.exit(2);
}

async function textMateScopes(modulesDir, grammarPath) {
  const require = createRequire(path.join(path.resolve(modulesDir), 'node_modules', 'x.js'));
  const vsctm = require('vscode-textmate');
  const oniguruma = require('vscode-oniguruma');
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () =>
      vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.quillon');
  // Scopes of every character of every line.
  return (text) => {
    let state = vsctm.INITIAL;
    return text.split('\n').map((line) => {
      const result = grammar.tokenizeLine(line, state);
      state = result.ruleStack;
      const perChar = new Array(line.length).fill(null);
      for (const token of result.tokens) {
        for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); i += 1) {
          perChar[i] = token.scopes;
        }
      }
      return { line, perChar };
    });
  };
}

// Vim's groups, named by the scopes the TextMate grammar uses for the same
// things, so one set of checks serves both.
const vimGroups = {
  quillonComment: 'comment.block.quillon',
  quillonTodo: 'comment.block.quillon',
  quillonFunction: 'entity.name.function',
  quillonLabel: 'entity.name.label',
  quillonRegister: 'variable.language.register',
  quillonIoRegister: 'variable.language.register.io',
  quillonControl: 'keyword.control',
  quillonStatement: 'keyword.other',
  quillonCondition: 'keyword.operator.condition',
  quillonType: 'storage.type',
  quillonNumber: 'constant.numeric.hex',
  quillonFloat: 'constant.numeric.float',
  quillonDauFunction: 'support.function',
  quillonLocation: 'meta.preprocessor.location',
};

function vimScopes(text, dumpFile) {
  const dump = fs.readFileSync(dumpFile, 'utf8').split('\n');
  if (dump[0] !== 'filetype=quillon') {
    console.log(`FAIL: ${dumpFile}: Vim chose ${dump[0]}`);
    process.exit(1);
  }
  return text.split('\n').map((line, n) => {
    const names = (dump[n + 1] ?? '').split(' ');
    const perChar = [...line].map((_, i) => {
      const scope = vimGroups[names[i]];
      return scope === undefined ? null : [scope];
    });
    return { line, perChar };
  });
}

let failures = 0;
let checks = 0;
function expect(ok, message) {
  checks += 1;
  if (!ok) {
    failures += 1;
    if (failures <= 40) console.log(`FAIL: ${message}`);
  }
}

// Which characters lie in a /* ... */ comment (they do not nest).
function commentMask(lines) {
  let inside = false;
  return lines.map(({ line }) => {
    const mask = new Array(line.length).fill(false);
    for (let i = 0; i < line.length; i += 1) {
      if (!inside && line.startsWith('/*', i)) {
        inside = true;
        mask[i] = mask[i + 1] = true;
        i += 1;
      } else if (inside && line.startsWith('*/', i)) {
        mask[i] = mask[i + 1] = true;
        inside = false;
        i += 1;
      } else {
        mask[i] = inside;
      }
    }
    return mask;
  });
}

// The global symbols from a .dss file: name -> kind (FUNC, GOTO, CONS, ...).
function symbols(file) {
  const table = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^\s+([A-Za-z_]\w*)\s+[0-9A-F]+\s+(\w+)/.exec(line);
    if (m) table.set(m[1], m[2]);
  }
  return table;
}

const has = (scopes, prefix) => scopes !== null && scopes.some((s) => s.startsWith(prefix));
const keywords = ['if', 'else', 'while', 'for', 'loop', 'do', 'goto', 'call', 'return',
  'ireturn', 'iff', 'constant', 'register', 'struct', 'nop', 'nops_on', 'nops_off', 'emit'];
const types = ['byte', 'word', 'long', 'dspf', 'ieee'];
const register = /^(r([1-9]|1\d|2[0-2])[el]?|a[0-3])$/;

const seen = { function: 0, label: 0, register: 0, number: 0, keyword: 0, type: 0, comment: 0 };
for (const source of sources) {
  const name = path.basename(source);
  const lines = scopesOf(fs.readFileSync(source, 'utf8'), source);
  const mask = commentMask(lines);
  const table = symbols(path.join(symbolsDir, name.replace(/\..*$/, '.dss')));
  const defined = new Set();
  lines.forEach(({ line, perChar }, n) => {
    const where = `${name}:${n + 1}`;
    for (let i = 0; i < line.length; i += 1) {
      if (/\s/.test(line[i])) continue;
      const inComment = has(perChar[i], 'comment.block.quillon');
      expect(inComment === mask[n][i], `${where}:${i + 1}: '${line[i]}' ${mask[n][i] ? 'is' : 'is not'} in a comment, scopes ${perChar[i]}`);
      if (mask[n][i]) seen.comment += 1;
    }
    for (const m of line.matchAll(/[A-Za-z_]\w*|\d[\w.]*(?:[eE][+-]?\d+)?/g)) {
      const at = m.index;
      if (mask[n][at] || (at > 0 && /\w/.test(line[at - 1]))) continue;
      const word = m[0];
      const scopes = perChar[at];
      const place = `${where}:${at + 1} '${word}'`;
      if (/^\d/.test(word)) {
        expect(has(scopes, 'constant.numeric'), `${place}: number without a numeric scope (${scopes})`);
        seen.number += 1;
        continue;
      }
      const rest = line.slice(at + word.length);
      const kind = table.get(word);
      if (kind === 'FUNC' && at === 0 && !defined.has(word)) {
        expect(has(scopes, 'entity.name.function'), `${place}: function definition scoped ${scopes}`);
        defined.add(word);
        seen.function += 1;
      } else if (kind === 'GOTO' && /^\s*:/.test(rest) && !defined.has(word)) {
        expect(has(scopes, 'entity.name.label'), `${place}: label definition scoped ${scopes}`);
        defined.add(word);
        seen.label += 1;
      } else if (kind !== undefined) {
        // A name the program defined is never shown as a keyword or register.
        expect(!has(scopes, 'keyword') && !has(scopes, 'variable.language'),
          `${place}: symbol ${word} scoped ${scopes}`);
      } else if (register.test(word)) {
        expect(has(scopes, 'variable.language.register'), `${place}: register scoped ${scopes}`);
        seen.register += 1;
      } else if (keywords.includes(word)) {
        expect(has(scopes, 'keyword.'), `${place}: keyword scoped ${scopes}`);
        seen.keyword += 1;
      } else if (types.includes(word) && !/^\s*\(/.test(rest)) {
        expect(has(scopes, 'storage.type'), `${place}: type scoped ${scopes}`);
        seen.type += 1;
      }
    }
  });
  // Every function and label of the program was found at its definition.
  for (const [symbol, kind] of table) {
    if (kind === 'FUNC' || kind === 'GOTO') {
      expect(defined.has(symbol), `${name}: definition of ${kind} ${symbol} not found`);
    }
  }
}

// The sources must exercise every kind, or the test proves little.
for (const [kind, count] of Object.entries(seen)) {
  expect(count > 0, `no ${kind} seen in the sources`);
}
console.log(`${mode} grammar: ${JSON.stringify(seen)}`);
console.log(`${checks - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
