// JavaScript's own String.prototype.replace, as an oracle for the find-and-replace engine's tests
// and fuzz target. Reads one request a line from standard input and writes one reply a line:
//   {"pattern": [units], "flags": "g", "text": [units], "replacement": [units]}
//   -> {"result": [units]}  or  {"error": "why the pattern was refused"}
// Texts travel as arrays of UTF-16 units, so that lone surrogates cross unchanged.
'use strict';

const readline = require('readline');

function fromUnits(units) {
  let text = '';
  for (let i = 0; i < units.length; i += 4096) text += String.fromCharCode(...units.slice(i, i + 4096));
  return text;
}

function toUnits(text) {
  const units = new Array(text.length);
  for (let i = 0; i < text.length; ++i) units[i] = text.charCodeAt(i);
  return units;
}

function answer(request) {
  let regex;
  try {
    regex = new RegExp(fromUnits(request.pattern), request.flags);
  } catch (error) {
    // The message quotes the pattern, which may hold a lone surrogate: shown as \uXXXX text.
    const message = String(error.message).replace(/[^\x20-\x7e]/g,
      (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
    return { error: message };
  }
  return { result: toUnits(fromUnits(request.text).replace(regex, fromUnits(request.replacement))) };
}

const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  if (line.length === 0) return;
  process.stdout.write(JSON.stringify(answer(JSON.parse(line))) + '\n');
});
