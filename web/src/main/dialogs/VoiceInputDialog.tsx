// The voice input dialog: records the microphone while it is open (also while the main window is
// hidden in the tray), Done sends the recording to speech-to-text, Cancel throws it away.
import { useEffect, useRef, useState } from "preact/hooks";
import type { WindowHandle } from "../../shared/commands";
import { resolveProviderConfig } from "../../shared/completion";
import { browserVoiceDevices } from "../voice/browser_devices";
import { transcribeAudio } from "../voice/transcribe";
import { VoiceSession, type VoiceDevices, type VoiceView } from "../voice/voice_session";

export interface VoiceInputDialogProps {
  isOpen: boolean;
  targetHwnd: WindowHandle;
  onClose: () => void;
  onSuccess: (text: string, hwnd: WindowHandle) => void;
  onError: (text: string) => void;
  // The microphone and recorder; the web view's own unless given.
  devices?: VoiceDevices | undefined;
}

const Closed: VoiceView = { listening: false, transcribing: false, elapsed: 0 };

// The three glyphs the dialog draws, in the icon set's 24-unit outline style.
function Glyph({ size, spin, children }: { size: number; spin?: boolean; children: preact.ComponentChildren }) {
  return (
    <svg
      class={spin ? "spin" : undefined}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}
const CloseGlyph = () => (
  <Glyph size={16}>
    <path d="M18 6 6 18" />
    <path d="m6 6 12 12" />
  </Glyph>
);
const MicGlyph = () => (
  <Glyph size={30}>
    <path d="M12 2a3 3 0 0 0-3 3v7a3 3 0 0 0 6 0V5a3 3 0 0 0-3-3Z" />
    <path d="M19 10v2a7 7 0 0 1-14 0v-2" />
    <path d="M12 19v3" />
  </Glyph>
);
const LoaderGlyph = () => (
  <Glyph size={30} spin>
    <path d="M21 12a9 9 0 1 1-6.219-8.56" />
  </Glyph>
);

export function VoiceInputDialog({ isOpen, targetHwnd, onClose, onSuccess, onError, devices }: VoiceInputDialogProps) {
  const [view, setView] = useState<VoiceView>(Closed);
  const session = useRef<VoiceSession | null>(null);
  // The latest callbacks, so the opening's session always reaches the current ones.
  const handlers = useRef({ onClose, onSuccess, onError });
  handlers.current = { onClose, onSuccess, onError };

  useEffect(() => {
    if (!isOpen) return undefined;
    const opened = new VoiceSession(
      {
        devices: devices ?? browserVoiceDevices(),
        now: () => performance.now(),
        resolveConfig: resolveProviderConfig,
        transcribe: (recording, config, fileName, signal) =>
          transcribeAudio(recording, config, fileName, undefined, signal),
        onSuccess: (text, hwnd) => handlers.current.onSuccess(text, hwnd),
        onError: (text) => handlers.current.onError(text),
        onClose: () => handlers.current.onClose(),
        onView: setView,
      },
      targetHwnd,
    );
    session.current = opened;
    void opened.start();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        opened.cancel();
      } else if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        opened.done();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      opened.close();
      session.current = null;
      setView(Closed);
    };
    // A new session per opening, and only then: the window is the one noted when it opened, and
    // the devices (a test's stand-ins) are those of the opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  if (!isOpen) return null;
  const { listening, transcribing, elapsed } = view;
  const title = transcribing ? "Transcribing" : listening ? "Listening" : "Starting microphone";
  return (
    <div class="scrim">
      <div class="modal modal-sm" role="dialog" aria-modal="true" aria-label="Voice input" id="voice-dialog">
        <button
          type="button"
          class="btn btn-sm btn-icon btn-ghost modal-close"
          aria-label="Cancel"
          onClick={() => session.current?.cancel()}
        >
          <CloseGlyph />
        </button>
        <div class="emblem" data-live={listening ? "true" : undefined} aria-live={listening ? "polite" : undefined}>
          {transcribing ? <LoaderGlyph /> : <MicGlyph />}
        </div>
        <h2 class="modal-title" role="status">
          {/* A new block per state: WebKitGTK announces a block added to a live region, never
              text changed in place. */}
          <div key={title}>{title}</div>
        </h2>
        <div class="row small faint">
          {listening && <span class="dot" data-tone="danger" />}
          <span class="mono">{transcribing ? "Sending audio to Whisper" : `${elapsed.toFixed(1)}s`}</span>
        </div>
        <div class="modal-foot">
          {transcribing ? (
            <span class="small faint">This usually takes a second or two.</span>
          ) : (
            <>
              <button type="button" class="btn" id="voice-cancel" onClick={() => session.current?.cancel()}>
                Cancel <kbd class="kbd">Esc</kbd>
              </button>
              <button type="button" class="btn btn-primary" id="voice-done" onClick={() => session.current?.done()}>
                Done <kbd class="kbd">Enter</kbd>
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
