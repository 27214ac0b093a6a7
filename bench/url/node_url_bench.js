// Node's built-in WHATWG URL parser over the corpus written by velk_url_bench: prints the best
// ns per URL of several rounds, each URL parsed (with its base, if any) and its href read.
'use strict';
const fs = require('fs');

const corpus = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const rounds = Number(process.argv[3] || 30);

function once() {
  let sum = 0;
  for (const [input, base] of corpus) {
    try {
      sum += (base === null ? new URL(input) : new URL(input, base)).href.length;
    } catch {
      sum += 1;
    }
  }
  return sum;
}

let check = 0;
for (let i = 0; i < 10; i++) check += once();  // warm-up, lets the JIT settle
let best = Infinity;
for (let r = 0; r < rounds; r++) {
  const start = process.hrtime.bigint();
  check += once();
  best = Math.min(best, Number(process.hrtime.bigint() - start));
}
console.log(`${(best / corpus.length).toFixed(1)} ${check}`);
