// @vitest-environment happy-dom
// When the popup is presented: a finished result as soon as it is in the document.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KestroBridge } from "../shared/bridge";
import type { ReviewPorts } from "./review_controller";
import { ReviewPage } from "./ReviewPage";

let root: HTMLElement;
let handlers: Map<string, (payload: unknown) => void>;
let invoke: ReturnType<typeof vi.fn>;

const ports: ReviewPorts = {
  highlightSetting: () => true,
  closeWindow: async () => null,
  emit: async () => undefined,
  nextFrame: () => () => undefined,
};

beforeEach(async () => {
  handlers = new Map();
  invoke = vi.fn(async () => null);
  const bridge: KestroBridge = {
    label: "review",
    invoke,
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return async () => undefined;
    },
    emit: async () => undefined,
    emitTo: async () => undefined,
  };
  Object.defineProperty(window, "__KESTRO_BRIDGE__", { value: bridge, configurable: true });
  root = document.createElement("div");
  document.body.appendChild(root);
  await act(() => render(h(ReviewPage, { ports }), root));
});

afterEach(() => {
  vi.useRealTimers();
  render(null, root);
  root.remove();
  delete (window as { __KESTRO_BRIDGE__?: KestroBridge }).__KESTRO_BRIDGE__;
});

// Lets the page render what an event changed; no timer and no animation frame runs meanwhile.
async function settle() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

function presentations(): unknown[] {
  return invoke.mock.calls.filter(([cmd]) => cmd === "present_review_window").map(([, args]) => args);
}

const payload = { source: "Selamat pagi", result: "", mode: "translate", targetHwnd: 7, elapsedMs: 0 };

describe("presenting the popup", () => {
  // A finished result waits for no frame: the end of a long stream waited a whole frame of its text.
  it("presents a review that arrives whole at once, without a frame or a timer", async () => {
    vi.useFakeTimers();
    handlers.get("review-show")?.({ ...payload, result: "Good morning", streaming: false });
    await settle();
    expect(presentations()).toHaveLength(1);
  });

  it("presents the end of a stream at once, and not for the streamed texts", async () => {
    handlers.get("review-show")?.({ ...payload, streaming: true });
    await vi.waitFor(() => expect(presentations()).toEqual([{ contentHeight: 292 }]));
    vi.useFakeTimers();
    handlers.get("review-stream")?.("Good");
    await settle();
    handlers.get("review-stream")?.("Good morning");
    await settle();
    expect(presentations()).toHaveLength(1);
    handlers.get("review-stream-end")?.({ text: "Good morning", elapsedMs: 900 });
    await settle();
    expect(presentations()).toHaveLength(2);
    expect(root.querySelector(".result")?.textContent).toBe("Good morning");
  });
});

describe("text direction", () => {
  it("lays Arabic or Hebrew text out right to left and Latin text left to right", async () => {
    handlers.get("review-show")?.({
      ...payload,
      source: "مرحبا بالعالم!",
      result: "שלום עולם.",
      streaming: false,
    });
    await settle();
    // "auto" lets each block take the direction of its first strong letter.
    expect(root.querySelector(".source")?.getAttribute("dir")).toBe("auto");
    expect(root.querySelector(".result")?.getAttribute("dir")).toBe("auto");
  });
});
