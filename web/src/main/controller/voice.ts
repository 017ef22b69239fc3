// Voice input as the main controller carries it: the dialog's open flag, the window the voice
// hotkey noted, the trigger and the paste of a transcript (the dialog itself is
// dialogs/VoiceInputDialog.tsx, the recording voice/voice_session.ts).
//
// Contract kept with the controller: `useVoice(ports)` is a hook called once per render of the
// main page with the controller's `addLog`; it answers the six members below, which the
// controller puts into the context record unchanged.

import { useCallback, useMemo, useState } from "preact/hooks";
import { captureForegroundWindow, type WindowHandle } from "../../shared/commands";
import { pasteTranscript, voiceSuccess, voiceTrigger, type VoiceFlowPorts } from "../voice/voice_flow";
import type { AddLog, Setter } from "./context";

export interface VoicePorts {
  addLog: AddLog;
}

export interface Voice {
  showVoiceModal: boolean;
  setShowVoiceModal: Setter<boolean>;
  voiceTargetHwnd: WindowHandle;
  setVoiceTargetHwnd: Setter<WindowHandle>;
  handleVoiceTrigger: () => Promise<void>;
  handleVoiceSuccess: (text: string, hwnd: WindowHandle) => Promise<void>;
}

export function useVoice({ addLog }: VoicePorts): Voice {
  const [showVoiceModal, setShowVoiceModal] = useState(false);
  const [voiceTargetHwnd, setVoiceTargetHwnd] = useState<WindowHandle>(0);

  const ports = useMemo<VoiceFlowPorts>(
    () => ({
      addLog,
      captureWindow: captureForegroundWindow,
      openFor: (hwnd) => {
        if (hwnd === null) {
          setShowVoiceModal(false);
          return;
        }
        setVoiceTargetHwnd(hwnd);
        setShowVoiceModal(true);
      },
      paste: pasteTranscript,
    }),
    [addLog],
  );
  const handleVoiceTrigger = useCallback(() => voiceTrigger(ports), [ports]);
  const handleVoiceSuccess = useCallback(
    (text: string, hwnd: WindowHandle) => voiceSuccess(ports, text, hwnd),
    [ports],
  );

  return {
    showVoiceModal,
    setShowVoiceModal,
    voiceTargetHwnd,
    setVoiceTargetHwnd,
    handleVoiceTrigger,
    handleVoiceSuccess,
  };
}
