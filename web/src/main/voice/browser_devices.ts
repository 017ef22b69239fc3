// The web view's own microphone capture, and two ways to record it: its media recorder, where
// that can record the preferred type, else Web Audio's raw samples written out as WAV. (Debian
// 12's WebKitGTK offers no webm, and its mp4 recordings come out empty with GStreamer 1.22.)
import type { RecorderLike, StreamLike, VoiceDevices } from "./voice_session";
import { encodeWav } from "./wav";

const WavType = "audio/wav";
// Samples handed over per callback: about 0.1 s at 44.1 or 48 kHz.
const BlockFrames = 4096;

// The longest a stop waits for sample blocks still on their way (see stop()).
const DrainLimitMs = 2000;

// Contexts whose audio stopped flowing, kept for the life of the page and never closed: when
// the sound server goes away mid-recording, WebKit's audio output stalls, and closing such a
// context (or letting the collector free it) blocks the page's main thread for good.
const stalledContexts = new Set<AudioContext>();

// A recorder over Web Audio: collects the microphone's samples while recording and hands the
// whole WAV file over as its one data piece when stopped.
class WavRecorder implements RecorderLike {
  state: "inactive" | "recording" | "paused" = "inactive";
  readonly mimeType = WavType;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  private readonly context = new AudioContext();
  private readonly source: MediaStreamAudioSourceNode;
  private readonly tap: ScriptProcessorNode;
  private chunks: Float32Array[] = [];
  // Set while stop() waits for the blocks rendered up to the stop: the playback time past it.
  private drainUntil: number | null = null;
  private drainLimit: ReturnType<typeof setTimeout> | null = null;

  constructor(stream: MediaStream) {
    this.source = this.context.createMediaStreamSource(stream);
    this.tap = this.context.createScriptProcessor(BlockFrames, 1, 1);
    this.tap.onaudioprocess = (event) => {
      if (this.state === "recording" || this.drainUntil !== null) {
        this.chunks.push(new Float32Array(event.inputBuffer.getChannelData(0)));
      }
      if (this.drainUntil !== null && event.playbackTime >= this.drainUntil) this.finish();
    };
  }

  start(): void {
    this.state = "recording";
    // A context made without a user gesture (the hotkey is none) may start suspended.
    void this.context.resume();
    this.source.connect(this.tap);
    // The tap only runs while connected to an output; it writes silence there.
    this.tap.connect(this.context.destination);
  }

  // WebKit renders the samples on time but may hand the blocks to the page up to a second
  // later, in bursts: stopping at once would drop the end of what was said. The recording
  // ends with the first block rendered after the stop (or after DrainLimitMs at most).
  stop(): void {
    if (this.state === "inactive") return;
    this.state = "inactive";
    if (this.context.state !== "running") return this.finish();
    // A block's playback time runs ahead of its samples by up to two blocks.
    this.drainUntil = this.context.currentTime + (2 * BlockFrames) / this.context.sampleRate;
    // No block for that long: the audio has stopped flowing.
    this.drainLimit = setTimeout(() => this.finish(true), DrainLimitMs);
  }

  private finish(stalled = false): void {
    if (this.drainLimit !== null) clearTimeout(this.drainLimit);
    this.drainLimit = null;
    this.drainUntil = null;
    this.source.disconnect();
    this.tap.disconnect();
    this.tap.onaudioprocess = null;
    // No samples at all is an empty recording, as an encoding recorder hands it over: nothing
    // to send. A WAV header alone would go to the provider and come back as its error.
    const wav = this.chunks.length === 0 ? null : encodeWav(this.chunks, this.context.sampleRate);
    this.chunks = [];
    if (stalled) stalledContexts.add(this.context);
    else void this.context.close();
    this.ondataavailable?.({ data: new Blob(wav ? [wav] : [], { type: WavType }) });
    this.onstop?.();
  }
}

function mediaRecorderCan(type: string): boolean {
  return typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(type);
}

export function browserVoiceDevices(): VoiceDevices {
  return {
    // Without media devices (a page outside the shell, no microphone permission) this throws
    // and the session reports a microphone access error.
    getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
    isTypeSupported: (type) => (type === WavType ? typeof AudioContext !== "undefined" : mediaRecorderCan(type)),
    createRecorder: (stream: StreamLike, mimeType) =>
      mimeType === WavType
        ? new WavRecorder(stream as MediaStream)
        : (new MediaRecorder(stream as MediaStream, { mimeType }) as unknown as RecorderLike),
  };
}
