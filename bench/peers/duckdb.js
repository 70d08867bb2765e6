// SPDX-License-Identifier: MIT
// DuckDB's CSV reader on a text history (time and amplitude, one blank
// between them, a record a line): the count and the mean of the
// amplitudes, as the program's statistics pass takes them, printed as
// "COUNT MEAN". DuckDB runs on as many threads as it likes.
//   node bench/peers/duckdb.js FILE
const { DuckDBInstance } = require("@duckdb/node-api");

async function main() {
  const file = "'" + process.argv[2].replace(/'/g, "''") + "'";
  const db = await DuckDBInstance.create(":memory:");
  const con = await db.connect();
  const r = await con.runAndReadAll(
    `SELECT count(a), avg(a) FROM read_csv(${file}, delim = ' ', header = false, ` +
      `columns = {'t': 'DOUBLE', 'a': 'DOUBLE'})`,
  );
  const [n, mean] = r.getRows()[0];
  console.log(`${n} ${mean}`);
}
main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
