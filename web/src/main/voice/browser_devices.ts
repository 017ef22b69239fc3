// The web view's own microphone capture and media recorder, as the voice session uses them.
import type { RecorderLike, StreamLike, VoiceDevices } from "./voice_session";

export function browserVoiceDevices(): VoiceDevices {
  return {
    // Without media devices (a page outside the shell, no microphone permission) this throws
    // and the session reports a microphone access error.
    getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
    isTypeSupported: (type) => typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(type),
    createRecorder: (stream: StreamLike, mimeType) => new MediaRecorder(stream as MediaStream, { mimeType }) as unknown as RecorderLike,
  };
}
