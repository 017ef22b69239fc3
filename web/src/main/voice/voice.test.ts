// Voice input against fakes of the microphone, the recorder and the provider.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProviderConfig } from "../../shared/completion";
import { chooseRecordingType, recordingFileName } from "./recording_type";
import { transcribeAudio, type TranscribeFetch } from "./transcribe";
import { encodeWav } from "./wav";
import { voiceSuccess, voiceTrigger, type VoiceFlowPorts } from "./voice_flow";
import { MicrophoneConstraints, VoiceSession, type RecorderLike, type VoiceSessionPorts, type VoiceView } from "./voice_session";

const config = (provider: ProviderConfig["provider"], apiKey = "sk-1", customBaseUrl?: string): ProviderConfig => ({
  provider,
  apiKey,
  model: "m",
  ...(customBaseUrl ? { customBaseUrl } : {}),
});

describe("transcribeAudio", () => {
  it("posts the recording, model and format in that order, named as given", async () => {
    const sent: { url: string; auth: string; fields: [string, string][] }[] = [];
    const fetcher: TranscribeFetch = async (url, init) => {
      const fields: [string, string][] = [];
      for (const [name, value] of init.body.entries()) {
        fields.push([name, typeof value === "string" ? value : `file:${value.name}:${value.size}`]);
      }
      sent.push({ url, auth: init.headers["Authorization"] ?? "", fields });
      return new Response(JSON.stringify({ text: "halo dunia" }), { status: 200 });
    };
    const recording = new Blob([new Uint8Array(5)], { type: "audio/mp4" });
    const answer = await transcribeAudio(recording, config("openai", "  sk-1 "), "recording.mp4", fetcher);
    expect(answer).toEqual({ success: true, text: "halo dunia" });
    expect(sent[0]).toEqual({
      url: "https://api.openai.com/v1/audio/transcriptions",
      auth: "Bearer sk-1",
      fields: [["file", "file:recording.mp4:5"], ["model", "whisper-1"], ["response_format", "json"]],
    });
    await transcribeAudio(recording, config("custom", "", "http://127.0.0.1:9999/v1/"), "recording.webm", fetcher);
    expect(sent[1]?.url).toBe("http://127.0.0.1:9999/v1/audio/transcriptions");
    expect(sent[1]?.auth).toBe("Bearer "); // sent even without a key
    expect(sent[1]?.fields[1]).toEqual(["model", "whisper-large-v3-turbo"]);
  });

  it.each([
    ["no key", config("groq", "  "), async () => new Response("{}"),
      "No API Key set for 'GROQ'. Please configure API key in Settings."],
    ["an error status", config("groq"), async () => new Response("bad key", { status: 401 }),
      "Whisper API Error (401): bad key"],
    ["a refusal that quotes the key", config("groq", "gsk_live_0123456789"),
      async () => new Response("Invalid key gsk_live_0123456789 given", { status: 401 }),
      "Whisper API Error (401): Invalid key *** given"],
    ["a network failure", config("groq"), async () => { throw new TypeError("Load failed"); },
      "Whisper network exception: Load failed"],
    ["unreadable JSON", config("groq"), async () => new Response("<html>", { status: 200 }),
      "Whisper network exception:"],
    ["a proxy's error page", config("groq"),
      async () => new Response("<html><head><title>502 Bad Gateway</title></head></html>",
        { status: 502, headers: { "Content-Type": "text/html" } }),
      "Whisper API Error (502): 502 Bad Gateway"],
    ["a transcript as plain text", config("groq"), async () => new Response("Diktierter Text\n", { status: 200 }),
      "Whisper network exception: the answer is not JSON (text/plain;charset=UTF-8): Diktierter Text"],
    ["a base typed without its scheme", config("custom", "", "localhost:8000/v1"), async () => new Response('{"text":"x"}'),
      "Whisper network exception: the address localhost:8000/v1/audio/transcriptions does not start with http:// or https://"],
    ["a stored provider of null", config(null as unknown as ProviderConfig["provider"]),
      async () => new Response('{"text":"x"}'),
      "No provider chosen: the stored provider null is not one Kestro knows."],
  ] as const)("answers the error for %s", async (_name, cfg, fetcher, error) => {
    const answer = await transcribeAudio(new Blob(["x"]), cfg, "recording.webm", fetcher);
    expect(answer.success).toBe(false);
    expect(answer.text).toBe("");
    expect(answer.error?.startsWith(error)).toBe(true);
  });
});

describe("the recording's type and name", () => {
  it("takes the first supported type and names the file by its container", () => {
    expect(chooseRecordingType((t) => t === "audio/wav" || t === "audio/ogg")).toBe("audio/ogg");
    expect(chooseRecordingType((t) => t === "audio/mp4" || t === "audio/wav")).toBe("audio/wav");
    expect(chooseRecordingType(() => false)).toBeNull();
    expect(recordingFileName("audio/webm;codecs=opus")).toBe("recording.webm");
    expect(recordingFileName("audio/mp4;codecs=mp4a.40.2")).toBe("recording.mp4");
    expect(recordingFileName("audio/ogg")).toBe("recording.ogg");
    expect(recordingFileName("audio/flac")).toBe("recording.flac");
  });
});

// A recorder that hands out what the test gives it, and records whether it still runs.
class FakeRecorder implements RecorderLike {
  state: "inactive" | "recording" | "paused" = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(readonly mimeType: string, private readonly chunks: Blob[]) {}
  start(): void {
    this.state = "recording";
  }
  stop(): void {
    if (this.state === "inactive") return;
    this.state = "inactive";
    for (const chunk of this.chunks) this.ondataavailable?.({ data: chunk });
    this.onstop?.();
  }
}

function world(
  options: { chunks?: Blob[]; transcript?: string; error?: string; micError?: Error; neverAnswers?: boolean } = {},
) {
  const tracks = { stopped: 0 };
  let grant: (() => void) | null = null;
  const recorders: FakeRecorder[] = [];
  const events: string[] = [];
  const views: VoiceView[] = [];
  const uploads: string[] = [];
  const ports: VoiceSessionPorts = {
    devices: {
      getUserMedia: (constraints) => {
        events.push(`microphone ${JSON.stringify(constraints.audio)}`);
        if (options.micError) return Promise.reject(options.micError);
        return new Promise((resolve) => {
          grant = () => resolve({ getTracks: () => [{ stop: () => void tracks.stopped++ }] });
        });
      },
      isTypeSupported: (type) => type === "audio/wav",
      createRecorder: (_stream, type) => {
        const recorder = new FakeRecorder(type, options.chunks ?? [new Blob(["abc"])]);
        recorders.push(recorder);
        return recorder;
      },
    },
    now: () => Date.now(),
    resolveConfig: async () => config("groq"),
    transcribe: async (recording, _cfg, fileName, signal) => {
      uploads.push(`${fileName} ${recording.size}`);
      if (options.neverAnswers) {
        // A provider that never answers: only giving up the request ends the wait.
        await new Promise((resolve) => signal.addEventListener("abort", resolve));
        uploads.push("abandoned");
        return { success: false, text: "", error: "Whisper network exception: aborted" };
      }
      return options.error
        ? { success: false, text: "", error: options.error }
        : { success: true, text: options.transcript ?? "halo" };
    },
    onSuccess: (text, hwnd) => void events.push(`success ${text} ${hwnd}`),
    onError: (text) => void events.push(`error ${text}`),
    onClose: () => void events.push("close"),
    onView: (view) => void views.push(view),
  };
  const session = new VoiceSession(ports, 4242);
  const started = session.start();
  const granted = async () => {
    grant?.();
    await started;
  };
  return { session, granted, tracks, recorders, events, views, uploads };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("encodeWav", () => {
  it("writes a mono 16-bit PCM file whose samples are clipped and scaled", () => {
    const bytes = encodeWav([new Float32Array([0, 1, -1]), new Float32Array([2, -0.5])], 16000);
    const view = new DataView(bytes.buffer);
    const text = (at: number) => String.fromCharCode(...bytes.slice(at, at + 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect(view.getUint32(4, true)).toBe(bytes.length - 8);
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint16(34, true)]).toEqual([1, 16000, 16]);
    expect(view.getUint32(40, true)).toBe(10);
    const samples = [0, 1, 2, 3, 4].map((i) => view.getInt16(44 + i * 2, true));
    expect(samples).toEqual([0, 32767, -32768, 32767, -16384]);
  });
});

describe("the voice session", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] }));
  afterEach(() => vi.useRealTimers());

  it("records, counts the time and sends the recording on Done, named by its container", async () => {
    const w = world();
    await w.granted();
    expect(w.events[0]).toBe(`microphone ${JSON.stringify(MicrophoneConstraints.audio)}`);
    expect(w.views.at(-1)).toMatchObject({ listening: true });
    vi.advanceTimersByTime(1_500);
    expect(w.views.at(-1)?.elapsed).toBeCloseTo(1.5);
    w.session.done();
    await settle();
    expect(w.uploads).toEqual(["recording.wav 3"]);
    expect(w.events.at(-1)).toBe("success halo 4242");
    expect(w.tracks.stopped).toBe(1); // the microphone is released when the recorder stops
    w.session.close();
    vi.advanceTimersByTime(1_000);
    expect(w.views.at(-1)).toEqual({ listening: false, transcribing: false, elapsed: 0 });
  });

  it("Done before the microphone has started does nothing", async () => {
    const w = world();
    w.session.done();
    await w.granted();
    expect(w.recorders[0]?.state).toBe("recording");
    expect(w.uploads).toEqual([]);
  });

  it("Cancel throws the recording away: nothing is sent and the dialog closes", async () => {
    const w = world();
    await w.granted();
    w.session.cancel();
    await settle();
    expect(w.uploads).toEqual([]);
    expect(w.events.slice(1)).toEqual(["close"]);
    expect(w.tracks.stopped).toBe(1);
  });

  it("Cancel while transcribing abandons the upload; nothing is pasted or logged", async () => {
    const w = world({ neverAnswers: true });
    await w.granted();
    w.session.done();
    await settle();
    expect(w.views.at(-1)).toMatchObject({ transcribing: true });
    w.session.cancel();
    w.session.close();
    await settle();
    expect(w.uploads).toEqual(["recording.wav 3", "abandoned"]);
    expect(w.events.slice(1)).toEqual(["close"]);
  });

  it("a dialog closed while the microphone opens leaves no recorder, track or timer", async () => {
    const w = world();
    w.session.close();
    await w.granted();
    expect(w.recorders).toEqual([]);
    expect(w.tracks.stopped).toBe(1);
    const seen = w.views.length;
    vi.advanceTimersByTime(1_000);
    expect(w.views.length).toBe(seen);
  });

  it.each([
    ["a failed transcription keeps the dialog open with the error", { error: "Whisper API Error (401): no" },
      ["error Whisper API Error (401): no"], ["recording.wav 3"]],
    ["an empty transcript is a failure", { transcript: "" }, ["error Failed to transcribe voice recording."],
      ["recording.wav 3"]],
    ["an empty recording sends nothing and changes nothing", { chunks: [] }, [], []],
  ] as const)("%s", async (_name, options, events, uploads) => {
    const w = world({ ...options, chunks: "chunks" in options ? [...options.chunks] : [new Blob(["abc"])] });
    await w.granted();
    w.session.done();
    await settle();
    expect(w.events.slice(1)).toEqual(events);
    expect(w.uploads).toEqual(uploads);
    expect(w.views.at(-1)).toMatchObject({ listening: false, transcribing: false });
  });

  it("no microphone reports the access error and closes", async () => {
    const w = world({ micError: Object.assign(new Error("Requested device not found"), { name: "NotFoundError" }) });
    await w.granted();
    expect(w.events.slice(1)).toEqual(["error Microphone access error: Requested device not found", "close"]);
  });
});

describe("the trigger and the paste", () => {
  function ports(pasteError: string | null) {
    const logs: string[] = [];
    const opened: (number | null)[] = [];
    const p: VoiceFlowPorts = {
      addLog: (message, type) => void logs.push(`${type}: ${message}`),
      captureWindow: async () => 77,
      openFor: (hwnd) => void opened.push(hwnd),
      paste: vi.fn(async () => pasteError),
    };
    return { p, logs, opened };
  }

  it("notes the window in front and opens the dialog", async () => {
    const { p, logs, opened } = ports(null);
    await voiceTrigger(p);
    expect(opened).toEqual([77]);
    expect(logs).toEqual(["hotkey: Voice Input Mode triggered for window 77"]);
  });

  it.each([
    ["a paste that works", null, "success: Pasted Voice STT text into target app!"],
    ["a paste that fails logs the command's error", "window 4242 is gone", "error: window 4242 is gone"],
  ])("%s", async (_name, pasteError, last) => {
    const { p, logs, opened } = ports(pasteError);
    await voiceSuccess(p, "halo", 4242);
    expect(opened).toEqual([null]);
    expect(p.paste).toHaveBeenCalledWith(4242, "halo");
    expect(logs).toEqual([
      'success: Voice Transcribed: "halo"',
      "info: Pasting transcribed text to window 4242...",
      last,
    ]);
  });
});
