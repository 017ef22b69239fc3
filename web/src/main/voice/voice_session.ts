// One opening of the voice dialog: the microphone, the recorder and the elapsed timer, and what
// happens when the recording stops. The dialog component only shows the view this reports.
//
// Beyond the plain flow: Cancel (and any close) discards the recording, so nothing is
// transcribed, pasted or logged as a transcript; and nothing outlives the opening: a microphone
// granted after the dialog closed is released at once, and closing stops the recorder, every
// track, the timer and an upload still on its way.

import type { ProviderConfig } from "../../shared/completion";
import type { WindowHandle } from "../../shared/commands";
import { chooseRecordingType, recordingFileName } from "./recording_type";
import type { TranscriptionResult } from "./transcribe";

export interface TrackLike {
  stop(): void;
}
export interface StreamLike {
  getTracks(): TrackLike[];
}
export interface RecorderLike {
  readonly state: "inactive" | "recording" | "paused";
  readonly mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(timeslice?: number): void;
  stop(): void;
}

export interface VoiceDevices {
  getUserMedia(constraints: MediaStreamConstraints): Promise<StreamLike>;
  isTypeSupported(type: string): boolean;
  createRecorder(stream: StreamLike, mimeType: string): RecorderLike;
}

export interface VoiceView {
  listening: boolean;
  transcribing: boolean;
  elapsed: number;
}

export interface VoiceSessionPorts {
  devices: VoiceDevices;
  now: () => number;
  resolveConfig: () => Promise<ProviderConfig>;
  // The signal fires when the dialog closes: the upload is abandoned.
  transcribe: (
    recording: Blob,
    config: ProviderConfig,
    fileName: string,
    signal: AbortSignal,
  ) => Promise<TranscriptionResult>;
  onSuccess: (text: string, hwnd: WindowHandle) => void;
  onError: (text: string) => void;
  onClose: () => void;
  onView: (view: VoiceView) => void;
}

// The default microphone, audio only, as the device gives it.
export const MicrophoneConstraints: MediaStreamConstraints = { audio: true, video: false };
export const SliceMs = 100;
export const TickMs = 100;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message || error.name : String(error);
}

export class VoiceSession {
  private readonly openedAt: number;
  private recorder: RecorderLike | null = null;
  private stream: StreamLike | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private pieces: Blob[] = [];
  private view: VoiceView = { listening: false, transcribing: false, elapsed: 0 };
  private closed = false;
  private discard = false;
  private readonly upload = new AbortController();

  constructor(
    private readonly ports: VoiceSessionPorts,
    // The window noted when the dialog opened: a later trigger does not change where this
    // recording goes.
    private readonly targetHwnd: WindowHandle,
  ) {
    this.openedAt = ports.now();
  }

  // Starts the recording; answers once it runs or has failed.
  async start(): Promise<void> {
    this.pieces = [];
    try {
      const stream = await this.ports.devices.getUserMedia(MicrophoneConstraints);
      if (this.closed) {
        // The dialog closed while the microphone was being opened.
        stream.getTracks().forEach((track) => track.stop());
        return;
      }
      this.stream = stream;
      const type = chooseRecordingType((t) => this.ports.devices.isTypeSupported(t));
      if (!type) throw new Error("no supported audio recording format");
      const recorder = this.ports.devices.createRecorder(stream, type);
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) this.pieces.push(event.data);
      };
      recorder.onstop = () => void this.stopped(recorder, type);
      recorder.start(SliceMs);
      this.recorder = recorder;
      this.update({ listening: true });
      this.timer = setInterval(() => this.update({ elapsed: (this.ports.now() - this.openedAt) / 1000 }), TickMs);
    } catch (error) {
      this.releaseMicrophone();
      if (this.closed) return;
      this.ports.onError(`Microphone access error: ${messageOf(error)}`);
      this.ports.onClose();
    }
  }

  // Done: stop and transcribe. Before the microphone has started it does nothing.
  done(): void {
    if (this.recorder?.state !== "recording") return;
    this.update({ listening: false });
    this.recorder.stop();
  }

  // Cancel (button, close button, Escape): the recording is thrown away.
  cancel(): void {
    this.discard = true;
    if (this.recorder && this.recorder.state !== "inactive") this.recorder.stop();
    this.ports.onClose();
  }

  // The dialog closed, for whatever reason: nothing of this opening keeps running.
  close(): void {
    this.closed = true;
    this.discard = true;
    this.upload.abort();
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    if (this.recorder && this.recorder.state !== "inactive") this.recorder.stop();
    this.releaseMicrophone();
    this.update({ listening: false, transcribing: false, elapsed: 0 });
  }

  private async stopped(recorder: RecorderLike, type: string): Promise<void> {
    this.releaseMicrophone();
    if (this.discard) return;
    const recording = new Blob(this.pieces, { type: recorder.mimeType || type });
    if (recording.size === 0) return;
    this.update({ transcribing: true });
    const config = await this.ports.resolveConfig();
    const fileName = recordingFileName(recording.type || type);
    const answer = await this.ports.transcribe(recording, config, fileName, this.upload.signal);
    if (this.closed) return;
    this.update({ transcribing: false });
    if (answer.success && answer.text !== "") {
      this.ports.onSuccess(answer.text, this.targetHwnd);
    } else {
      this.ports.onError(answer.error ?? "Failed to transcribe voice recording.");
    }
  }

  private releaseMicrophone(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
  }

  private update(change: Partial<VoiceView>): void {
    if (this.closed && (change.listening || change.transcribing)) return;
    this.view = { ...this.view, ...change };
    this.ports.onView(this.view);
  }
}
