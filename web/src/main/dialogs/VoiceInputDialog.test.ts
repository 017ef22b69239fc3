// @vitest-environment happy-dom
// What a screen reader hears of the voice dialog's state while the microphone starts.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { hearLiveRegion } from "../testing/live_region";
import type { RecorderLike, StreamLike, VoiceDevices } from "../voice/voice_session";
import { VoiceInputDialog } from "./VoiceInputDialog";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

// A microphone that is granted when the test says so.
function slowMicrophone() {
  let grant: (stream: StreamLike) => void = () => undefined;
  const devices: VoiceDevices = {
    getUserMedia: () => new Promise<StreamLike>((resolve) => (grant = resolve)),
    isTypeSupported: () => true,
    createRecorder: (): RecorderLike => {
      const recorder: { -readonly [K in keyof RecorderLike]: RecorderLike[K] } = {
        state: "inactive",
        mimeType: "audio/wav",
        ondataavailable: null,
        onstop: null,
        start: () => (recorder.state = "recording"),
        stop: () => (recorder.state = "inactive"),
      };
      return recorder;
    },
  };
  return { devices, grant: () => grant({ getTracks: () => [] }) };
}

describe("VoiceInputDialog", () => {
  it("announces that it listens once the microphone is granted", async () => {
    const microphone = slowMicrophone();
    const nothing = () => undefined;
    await act(async () =>
      render(
        h(VoiceInputDialog, {
          isOpen: true, targetHwnd: 0, onClose: nothing, onSuccess: nothing, onError: nothing, devices: microphone.devices,
        }),
        root,
      ),
    );
    const title = root.querySelector(".modal-title")!;
    expect([title.getAttribute("role"), title.textContent]).toEqual(["status", "Starting microphone"]);
    const ear = hearLiveRegion(title);
    await act(async () => microphone.grant());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    ear.stop();
    expect(ear.heard).toEqual(["Listening"]);
  });
});
