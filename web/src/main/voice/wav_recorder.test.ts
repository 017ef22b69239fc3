// The Web Audio recorder against a stand-in AudioContext whose sample blocks the test hands
// over itself, late, as WebKit does.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserVoiceDevices } from "./browser_devices";

const Rate = 48000;
const Block = 4096;
const BlockSeconds = Block / Rate;

class FakeContext {
  static last: FakeContext;
  state = "running";
  currentTime = 0;
  readonly sampleRate = Rate;
  tap = { onaudioprocess: null as null | ((event: unknown) => void), connect() {}, disconnect() {} };
  constructor() {
    FakeContext.last = this;
  }
  createMediaStreamSource() {
    return { connect() {}, disconnect() {} };
  }
  createScriptProcessor() {
    return this.tap;
  }
  get destination() {
    return {};
  }
  resume() {
    return Promise.resolve();
  }
  close() {
    this.state = "closed";
    return Promise.resolve();
  }
  // Hands over the block whose output plays at `playbackTime`, as the page receives it.
  deliver(playbackTime: number) {
    const samples = new Float32Array(Block).fill(0.5);
    this.tap.onaudioprocess?.({ playbackTime, inputBuffer: { getChannelData: () => samples } });
  }
}

function startRecorder() {
  const recorder = browserVoiceDevices().createRecorder({} as never, "audio/wav");
  const files: Blob[] = [];
  let stops = 0;
  recorder.ondataavailable = (event) => files.push(event.data);
  recorder.onstop = () => stops++;
  recorder.start(100);
  return { recorder, files, stopped: () => stops, context: FakeContext.last };
}

const framesIn = (file: Blob | undefined) => ((file?.size ?? 44) - 44) / 2;

describe("the WAV recorder", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("AudioContext", FakeContext);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("keeps the blocks that arrive after the stop but were rendered before it", () => {
    const { recorder, files, stopped, context } = startRecorder();
    context.currentTime = 1.0;
    recorder.stop();
    expect(recorder.state).toBe("inactive");
    expect(stopped()).toBe(0);

    // A second of samples still on its way: every block rendered up to the stop counts.
    for (let t = BlockSeconds; t <= 1.0 + 2 * BlockSeconds; t += BlockSeconds) context.deliver(t);
    expect(stopped()).toBe(0);
    context.deliver(1.0 + 3 * BlockSeconds);

    expect(stopped()).toBe(1);
    expect(files).toHaveLength(1);
    expect(framesIn(files[0])).toBeGreaterThanOrEqual(Rate);
    expect(context.state).toBe("closed");
    // Later blocks belong to no recording.
    context.deliver(2.0);
    expect(files).toHaveLength(1);
  });

  // No block after the stop: the audio output has stalled (its sound server went away), and
  // closing the context then would block the page for good; the recording still ends.
  it("ends after the time limit when no block comes, without closing the stalled context, and at once when the context never ran", () => {
    const waiting = startRecorder();
    waiting.context.deliver(0.1);
    waiting.recorder.stop();
    vi.advanceTimersByTime(1999);
    expect(waiting.stopped()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(waiting.stopped()).toBe(1);
    expect(framesIn(waiting.files[0])).toBe(Block);
    expect(waiting.context.state).toBe("running");

    const idle = startRecorder();
    idle.context.state = "suspended";
    idle.recorder.stop();
    expect(idle.stopped()).toBe(1);
    // Not even a header: an empty recording is one the voice session sends nowhere.
    expect(idle.files[0]?.size).toBe(0);
    expect(idle.context.state).toBe("closed");
    vi.advanceTimersByTime(5000);
    expect(idle.stopped()).toBe(1);
  });
});
