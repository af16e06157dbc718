#!/usr/bin/env node
// Decodes the point records of one LAZ file and writes them, uncompressed and in file
// order, to standard output: exactly count x record-length bytes, the record layout of
// the file's point format. kuvo3-import reads the file's header itself and parses these
// records with the same parser as the records of a LAS file.
//
// Every failure is one line on standard error starting "lazcat: ", never a stack trace:
// exit status 3 when laz-perf cannot be loaded (not installed), 1 when the file cannot be
// read or decoded, 2 for a wrong command line.
'use strict';

const fs = require('fs');

// The bytes written at a time: well within the pipe kuvo3-import reads from (1 MiB where
// the system allows), so that the decoder goes on with the next batch while the import
// files this one instead of waiting for room in the pipe.
const kBatchBytes = 256 * 1024;
const kMissingModule = 3;

function fail(message, status) {
  try {
    process.stderr.write(`lazcat: ${String(message).split('\n')[0]}\n`);
  } finally {
    process.exit(status);
  }
}

let createLazPerf;
try {
  ({ createLazPerf } = require('laz-perf'));
} catch (e) {
  fail(`laz-perf cannot be loaded (${e && e.code ? e.code : e})`, kMissingModule);
}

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

// What an exception says. laz-perf is built without C++ exceptions: when its decoder
// throws on damaged data, only a number or a note about exception catching arrives.
function reason(e) {
  const damaged = 'the compressed points are damaged';
  if (typeof e === 'number') return damaged;
  const text = e instanceof Error ? e.message || e.name : String(e);
  if (/exception catching is disabled/i.test(text)) return damaged;
  return text;
}

async function main() {
  if (process.argv.length !== 3) fail('usage: lazcat.js FILE.laz', 2);
  const path = process.argv[2];
  let file;
  try {
    file = fs.readFileSync(path);
  } catch (e) {
    fail(`cannot read the file (${e.code || e.message})`, 1);
  }
  const quiet = () => {};
  const lazPerf = await createLazPerf({ print: quiet, printErr: quiet });
  const filePtr = lazPerf._malloc(file.length);
  lazPerf.HEAPU8.set(file, filePtr);
  const reader = new lazPerf.LASZip();
  reader.open(filePtr, file.length);
  const count = reader.getCount();
  const length = reader.getPointLength();
  // Points are decoded straight into a batch in the decoder's own memory and written from
  // there: no copy per point.
  const batchPoints = Math.max(1, Math.floor(kBatchBytes / length));
  const batchPtr = lazPerf._malloc(batchPoints * length);
  const flush = (points) => {
    // The heap view is taken at each write: it changes when the decoder's memory grows.
    writeAll(Buffer.from(lazPerf.HEAPU8.buffer, batchPtr, points * length));
  };
  let filled = 0;
  for (let i = 0; i < count; ++i) {
    reader.getPoint(batchPtr + filled * length);
    if (++filled === batchPoints) {
      flush(filled);
      filled = 0;
    }
  }
  if (filled > 0) flush(filled);
  lazPerf._free(batchPtr);
  reader.delete();
  lazPerf._free(filePtr);
}

process.on('uncaughtException', (e) => fail(reason(e), 1));
main().catch((e) => fail(reason(e), 1));
