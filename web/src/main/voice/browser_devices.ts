// The web view's own microphone capture, and two ways to record it: its media recorder, where
// that can record the preferred type, else Web Audio's raw samples written out as WAV. (Debian
// 12's WebKitGTK offers no webm, and its mp4 recordings come out empty with GStreamer 1.22.)
import type { RecorderLike, StreamLike, VoiceDevices } from "./voice_session";
import { encodeWav } from "./wav";

const WavType = "audio/wav";
// Samples handed over per callback: about 0.1 s at 44.1 or 48 kHz.
const BlockFrames = 4096;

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

  constructor(stream: MediaStream) {
    this.source = this.context.createMediaStreamSource(stream);
    this.tap = this.context.createScriptProcessor(BlockFrames, 1, 1);
    this.tap.onaudioprocess = (event) => {
      if (this.state === "recording") this.chunks.push(new Float32Array(event.inputBuffer.getChannelData(0)));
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

  stop(): void {
    if (this.state === "inactive") return;
    this.state = "inactive";
    this.source.disconnect();
    this.tap.disconnect();
    const wav = encodeWav(this.chunks, this.context.sampleRate);
    this.chunks = [];
    void this.context.close();
    this.ondataavailable?.({ data: new Blob([wav], { type: WavType }) });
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
