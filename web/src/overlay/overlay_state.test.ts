import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OverlayModel, overlayGlyph, overlayTone, phaseLabel, type OverlayClock } from "./overlay_state";

// The browser's timers under Vitest's fake clock.
const clock: OverlayClock = {
  now: () => Date.now(),
  every: (ms, tick) => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  },
  after: (ms, done) => {
    const id = setTimeout(done, ms);
    return () => clearTimeout(id);
  },
};

// What the pill draws: visibility, label, tone, glyph and the time it shows.
function drawn(model: OverlayModel) {
  const { visible, phase, noticeLabel, elapsed } = model.view;
  return { visible, label: phaseLabel(phase, noticeLabel), tone: overlayTone(phase), glyph: overlayGlyph(phase), time: elapsed.toFixed(1) };
}

describe("the status pill", () => {
  let model: OverlayModel;
  beforeEach(() => {
    vi.useFakeTimers();
    model = new OverlayModel(clock);
  });
  afterEach(() => {
    model.dispose();
    vi.useRealTimers();
  });

  it("follows a translate-and-replace run and fades 130 ms after Done with the time frozen", () => {
    expect(drawn(model).visible).toBe(false);
    model.start("translate");
    expect(drawn(model)).toMatchObject({ visible: true, label: "Reading", tone: "brand", glyph: "spinner", time: "0.0" });
    vi.advanceTimersByTime(1200);
    model.phase("translate");
    expect(drawn(model)).toMatchObject({ label: "Translating", time: "1.2" });
    model.phase("pasting");
    vi.advanceTimersByTime(420);
    model.done();
    expect(drawn(model)).toMatchObject({ visible: true, label: "Done", tone: "done", glyph: "check", time: "1.6" });
    vi.advanceTimersByTime(129);
    expect(drawn(model)).toMatchObject({ visible: true, time: "1.6" });
    vi.advanceTimersByTime(1);
    expect(drawn(model)).toMatchObject({ visible: false, label: "Done" });
  });

  it.each([
    ["an error", (m: OverlayModel) => m.error(), 900, { label: "Failed", tone: "error", glyph: "cross" }],
    ["a notice", (m: OverlayModel) => m.notice("Undone"), 1300, { label: "Undone", tone: "notice", glyph: "info" }],
    ["a notice without a label", (m: OverlayModel) => m.notice(null), 1300, { label: "", tone: "notice", glyph: "info" }],
  ])("shows %s and fades after its own delay", (_name, end, delay, look) => {
    model.start("undo");
    expect(drawn(model).label).toBe("Undoing");
    end(model);
    expect(drawn(model)).toMatchObject({ visible: true, ...look });
    vi.advanceTimersByTime(delay - 1);
    expect(drawn(model).visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(drawn(model).visible).toBe(false);
  });

  it.each([
    ["nothing", undefined, "Reading"],
    ["an empty text", "", "Reading"],
    ["refine", "refine", "Reading"],
    ["voice", "voice", "Transcribing"],
    ["undo", "undo", "Undoing"],
  ])("starts with %s as the mode showing %s", (_name, mode, label) => {
    model.start(mode);
    expect(drawn(model)).toMatchObject({ visible: true, label });
  });

  it("keeps the clock of the first start when started again without an outcome", () => {
    model.start("translate");
    vi.advanceTimersByTime(600);
    model.start("translate");
    vi.advanceTimersByTime(120);
    expect(drawn(model).time).toBe("0.7");
  });

  it("cancels a pending fade when started again and restarts the clock from 0", () => {
    model.start("translate");
    vi.advanceTimersByTime(2000);
    model.done();
    vi.advanceTimersByTime(100);
    model.start("refine");
    expect(drawn(model)).toMatchObject({ visible: true, label: "Reading", time: "0.0" });
    vi.advanceTimersByTime(2000);
    expect(drawn(model)).toMatchObject({ visible: true, time: "2.0" });
  });

  it("lets a phase after Done change the label without showing again, restarting the clock or stopping the fade", () => {
    model.start("translate");
    vi.advanceTimersByTime(300);
    model.done();
    model.phase("pasting");
    expect(drawn(model)).toMatchObject({ visible: true, label: "Pasting", tone: "brand", glyph: "spinner", time: "0.3" });
    vi.advanceTimersByTime(130);
    expect(drawn(model).visible).toBe(false);
    model.phase("translate");
    vi.advanceTimersByTime(500);
    expect(drawn(model)).toMatchObject({ visible: false, label: "Translating", time: "0.3" });
  });

  it("ignores an empty phase", () => {
    model.start("translate");
    model.phase("");
    model.phase(42);
    expect(drawn(model).label).toBe("Reading");
  });

  it("hides at once on stop, keeping the phase; a later outcome only changes the hidden pill", () => {
    model.start("translate");
    model.phase("translate");
    model.stop();
    expect(drawn(model)).toMatchObject({ visible: false, label: "Translating" });
    model.done();
    expect(drawn(model)).toMatchObject({ visible: false, label: "Done" });
    vi.advanceTimersByTime(2000);
    expect(drawn(model).visible).toBe(false);
  });

  it("stops its timers when disposed", () => {
    model.start("translate");
    model.done();
    model.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("phase labels", () => {
  it.each([
    ["reading", "Reading"],
    ["translate", "Translating"],
    ["refine", "Refining"],
    ["voice", "Transcribing"],
    ["pasting", "Pasting"],
    ["undo", "Undoing"],
    ["done", "Done"],
    ["error", "Failed"],
    ["xyz", "Xyz"],
    ["ébauche", "Ébauche"],
  ])("%s reads %s", (phase, label) => {
    expect(phaseLabel(phase, "")).toBe(label);
  });
});
