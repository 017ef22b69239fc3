// One translation with the settings of the page, to see that provider, key and model work.
import { CircleCheck, CircleX, FlaskConical } from "lucide-preact";
import { Alert } from "../components/Alert";
import { Card } from "../components/Card";
import type { MainContext } from "../controller/context";
import { testOutputTone } from "../provider_view";

export type TryItContext = Pick<MainContext, "handleTestLLMCall" | "testInput" | "setTestInput" | "testOutput">;

export function TryItCard({ ctx }: { ctx: TryItContext }) {
  const output = ctx.testOutput;
  const tone = testOutputTone(output);
  return (
    <Card
      id="try-card"
      className="span-8"
      icon={FlaskConical}
      accent
      title="Try it"
      sub="Runs one translation with the settings above, including your prompts."
    >
      <div class="row">
        <input
          class="input grow"
          id="test-input"
          aria-label="Test text"
          value={ctx.testInput}
          onInput={(event) => ctx.setTestInput(event.currentTarget.value)}
        />
        <button type="button" class="btn btn-primary" id="test-run" onClick={() => void ctx.handleTestLLMCall()}>
          Translate
        </button>
      </div>
      {output !== "" && (
        <Alert
          id="test-output"
          tone={tone === "danger" ? "danger" : tone === "success" ? "success" : undefined}
          icon={tone === "danger" ? <CircleX size={16} /> : <CircleCheck size={16} />}
        >
          {output}
        </Alert>
      )}
    </Card>
  );
}
