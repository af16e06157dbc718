#!/usr/bin/env node
// Decodes the point records of one LAZ file and writes them, uncompressed and in file
// order, to standard output: exactly count x record-length bytes, the record layout of
// the file's point format. kuvo3-import reads the file's header itself and parses these
// records with the same parser as the records of a LAS file.
'use strict';

const fs = require('fs');
const { createLazPerf } = require('laz-perf');

const kBatchPoints = 65536;

function writeAll(bytes) {
  let done = 0;
  while (done < bytes.length) {
    try {
      done += fs.writeSync(1, bytes, done, bytes.length - done);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
}

async function main() {
  if (process.argv.length !== 3) {
    process.stderr.write('usage: lazcat.js FILE.laz\n');
    process.exit(2);
  }
  const path = process.argv[2];
  const file = fs.readFileSync(path);
  const lazPerf = await createLazPerf();
  const filePtr = lazPerf._malloc(file.length);
  lazPerf.HEAPU8.set(file, filePtr);
  const reader = new lazPerf.LASZip();
  reader.open(filePtr, file.length);
  const count = reader.getCount();
  const length = reader.getPointLength();
  const pointPtr = lazPerf._malloc(length);
  const batch = Buffer.alloc(kBatchPoints * length);
  let filled = 0;
  for (let i = 0; i < count; ++i) {
    reader.getPoint(pointPtr);
    batch.set(lazPerf.HEAPU8.subarray(pointPtr, pointPtr + length), filled * length);
    if (++filled === kBatchPoints) {
      writeAll(batch);
      filled = 0;
    }
  }
  if (filled > 0) writeAll(batch.subarray(0, filled * length));
  lazPerf._free(pointPtr);
  reader.delete();
  lazPerf._free(filePtr);
}

main().catch((e) => {
  process.stderr.write(`lazcat: ${e && e.message ? e.message : e}\n`);
  process.exit(1);
});
