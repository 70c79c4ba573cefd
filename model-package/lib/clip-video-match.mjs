#!/usr/bin/env node
// Embeds one video with a CLIP vision model: samples frames at evenly spaced times over the
// whole file (its length from the header, else from reading it through) with the given ffmpeg, scales and centre-crops each to 224×224, normalises them the way CLIP was
// trained, runs the package's ONNX model and prints one JSON object on standard output:
// the L2-normalised mean of the frame embeddings. On failure it prints
// {"status":"failed","error":…} and exits non-zero.
//
//   node lib/clip-video-match.mjs embed --input VIDEO --ffmpeg FFMPEG --frames N
//        --output json [--ffprobe FFPROBE]

import { execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TOOL_VERSION = 'clip-video-match/1.1.0';
const SIZE = 224;
const MEAN = [0.48145466, 0.4578275, 0.40821073];
const STD = [0.26862954, 0.26130258, 0.27577711];
const MODEL_FILE = path.join('onnx', 'vision_model_quantized.onnx');
const FRAME_BYTES = SIZE * SIZE * 3;

const packageRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

class UsageError extends Error {}

function parseArgs(argv) {
  const [command, ...rest] = argv;
  if (command !== 'embed') throw new UsageError(`unknown command '${command ?? ''}' (expected 'embed')`);
  const options = {};
  for (let i = 0; i < rest.length; i += 2) {
    const key = rest[i];
    if (!key.startsWith('--') || i + 1 >= rest.length) throw new UsageError(`bad argument '${key}'`);
    options[key.slice(2)] = rest[i + 1];
  }
  for (const required of ['input', 'ffmpeg', 'frames']) {
    if (!options[required]) throw new UsageError(`missing --${required}`);
  }
  const frames = Number.parseInt(options.frames, 10);
  if (!Number.isInteger(frames) || frames < 1 || frames > 256) throw new UsageError(`bad --frames '${options.frames}'`);
  if ((options.output ?? 'json') !== 'json') throw new UsageError(`unsupported --output '${options.output}'`);
  return { input: options.input, ffmpeg: options.ffmpeg, ffprobe: options.ffprobe, frames };
}

function run(program, args, { binary = false } = {}) {
  return new Promise((resolve) => {
    execFile(program, args, { encoding: binary ? 'buffer' : 'utf8', maxBuffer: 64 * 1024 * 1024 },
      (error, stdout, stderr) => {
        resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0,
                  stdout, stderr: stderr.toString(), error });
      });
  });
}

// Seconds, or null when it cannot be told.
async function probeDuration(options) {
  if (options.ffprobe) {
    const probe = await run(options.ffprobe, ['-v', 'error', '-show_entries', 'format=duration',
      '-of', 'default=noprint_wrappers=1:nokey=1', options.input]);
    const seconds = Number.parseFloat(probe.stdout.trim());
    if (probe.code === 0 && Number.isFinite(seconds) && seconds > 0) return seconds;
  }
  // Without a prober, ffmpeg's banner names the duration.
  const banner = await run(options.ffmpeg, ['-hide_banner', '-i', options.input]);
  const match = /Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?)/.exec(banner.stderr);
  if (match) {
    const seconds = Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]);
    if (seconds > 0) return seconds;
  }
  return decodedDuration(options);
}

// A file written to a pipe (WebM, MPEG-TS) has no duration in its header: the video packets
// are read through (copied, not decoded, so this is quick) and the last one's time is taken.
async function decodedDuration(options) {
  const pass = await run(options.ffmpeg, ['-nostdin', '-v', 'error', '-i', options.input, '-map', '0:v:0',
    '-c', 'copy', '-f', 'null', '-progress', 'pipe:1', '-nostats', '-']);
  if (pass.code !== 0) return null;
  let micros = null;
  for (const line of pass.stdout.split('\n')) {
    const m = /^out_time_us=(\d+)\s*$/.exec(line);
    if (m) micros = Number(m[1]);
  }
  return micros !== null && micros > 0 ? micros / 1e6 : null;
}

async function grabFrame(options, seconds) {
  const args = ['-v', 'error', '-nostdin'];
  if (seconds !== null) args.push('-ss', seconds.toFixed(3));
  args.push('-i', options.input, '-frames:v', '1', '-an', '-sn',
    '-vf', `scale=${SIZE}:${SIZE}:force_original_aspect_ratio=increase:flags=bicubic,crop=${SIZE}:${SIZE}`,
    '-pix_fmt', 'rgb24', '-f', 'rawvideo', 'pipe:1');
  const result = await run(options.ffmpeg, args, { binary: true });
  if (result.code !== 0 || result.stdout.length < FRAME_BYTES) return null;
  return result.stdout.subarray(0, FRAME_BYTES);
}

// Interleaved RGB bytes to a normalised planar float tensor.
function toPixelValues(rgb) {
  const plane = SIZE * SIZE;
  const data = new Float32Array(3 * plane);
  for (let i = 0; i < plane; i += 1) {
    for (let c = 0; c < 3; c += 1) {
      data[c * plane + i] = (rgb[i * 3 + c] / 255 - MEAN[c]) / STD[c];
    }
  }
  return data;
}

function findModel() {
  const cache = path.join(packageRoot, 'model-cache');
  const found = [];
  const walk = (dir, depth) => {
    if (depth > 3 || !existsSync(dir)) return;
    for (const name of readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (!statSync(full).isDirectory()) continue;
      if (existsSync(path.join(full, MODEL_FILE))) found.push(path.join(full, MODEL_FILE));
      else walk(full, depth + 1);
    }
  };
  walk(cache, 0);
  if (found.length === 0) throw new Error(`no ${MODEL_FILE} below ${cache}`);
  return found[0];
}

function normalise(vector) {
  let sum = 0;
  for (const v of vector) sum += v * v;
  const norm = Math.sqrt(sum);
  return norm > 0 ? vector.map((v) => v / norm) : vector;
}

async function embed(options) {
  const require = createRequire(import.meta.url);
  const ort = require('onnxruntime-node');
  const session = await ort.InferenceSession.create(findModel());
  const inputName = session.inputNames.includes('pixel_values') ? 'pixel_values' : session.inputNames[0];
  const outputName = session.outputNames.includes('image_embeds') ? 'image_embeds' : session.outputNames[0];

  // Frames spread over the whole file: without its length, a vector of the opening alone (often
  // black) would make unrelated videos alike, so an unknown length is a failure.
  const duration = await probeDuration(options);
  if (duration === null) throw new Error(`the duration of ${options.input} cannot be told`);
  const step = duration / options.frames;
  const times = Array.from({ length: options.frames }, (_, i) => step * (i + 0.5));

  let sum = null;
  let sampled = 0;
  for (const t of times) {
    // A time past the last decodable frame (the length rounds up) gets one earlier try.
    const rgb = (await grabFrame(options, t)) ?? (await grabFrame(options, Math.max(0, t - step / 2)));
    if (!rgb) throw new Error(`no frame at ${t.toFixed(3)} s of ${options.input}`);
    const tensor = new ort.Tensor('float32', toPixelValues(rgb), [1, 3, SIZE, SIZE]);
    const output = await session.run({ [inputName]: tensor });
    const frame = normalise(Array.from(output[outputName].data));
    if (sum === null) sum = new Array(frame.length).fill(0);
    for (let i = 0; i < frame.length; i += 1) sum[i] += frame[i];
    sampled += 1;
  }
  const vector = normalise(sum.map((v) => v / sampled));
  return { status: 'ok', vector, duration_ms: Math.round(duration * 1000), frames_sampled: sampled,
           dimension: vector.length, tool_version: TOOL_VERSION };
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
    if (!existsSync(options.input)) throw new Error(`input not found: ${options.input}`);
    const result = await embed(options);
    process.stdout.write(`${JSON.stringify(result)}\n`);
    return 0;
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    process.stdout.write(`${JSON.stringify({ status: 'failed', error: message })}\n`);
    process.stderr.write(`${message}\n`);
    return error instanceof UsageError ? 2 : 1;
  }
}

process.exitCode = await main();
