// SPDX-License-Identifier: MIT
// Polars' CSV reader, lazy, on a text history (time and amplitude, one
// blank between them, a record a line): the count and the mean of the
// amplitudes, printed as "COUNT MEAN". Polars runs on as many threads as it
// likes.
//   node bench/peers/polars.js FILE
const pl = require("nodejs-polars");

const a = pl.col("column_2");
const r = pl
  .scanCSV(process.argv[2], { sep: " ", hasHeader: false })
  .select(a.count().alias("n"), a.mean().alias("mean"))
  .collectSync();
console.log(`${r.getColumn("n").get(0)} ${r.getColumn("mean").get(0)}`);
