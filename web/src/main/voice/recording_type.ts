// Which container to record in, and what to call the upload: a speech-to-text service reads the
// file name's extension, so the name must match what the recorder really made.

// In order of preference; the first the recorder supports is used. webm is the type speech-to-text
// services take first; WAV (written from Web Audio's samples) can always be made. mp4 is left
// out: this web view offers it but its recordings come out empty.
export const RecordingTypes = ["audio/webm", "audio/ogg", "audio/wav"] as const;

const Extensions: Readonly<Record<string, string>> = {
  "audio/webm": "webm",
  "video/webm": "webm",
  "audio/mp4": "mp4",
  "video/mp4": "mp4",
  "audio/x-m4a": "m4a",
  "audio/ogg": "ogg",
  "audio/wav": "wav",
  "audio/x-wav": "wav",
};

// The first supported type, or null when the recorder supports none of them.
export function chooseRecordingType(isTypeSupported: (type: string) => boolean): string | null {
  return RecordingTypes.find((type) => isTypeSupported(type)) ?? null;
}

// "recording.webm" only for webm; the container of the type otherwise ("audio/mp4;codecs=…"
// gives "recording.mp4", an unlisted "audio/flac" gives "recording.flac").
export function recordingFileName(type: string): string {
  const container = type.split(";")[0]?.trim().toLowerCase() ?? "";
  const known = Extensions[container];
  if (known) return `recording.${known}`;
  const subtype = container.split("/")[1]?.replace(/[^a-z0-9]/g, "") ?? "";
  return `recording.${subtype || "bin"}`;
}
