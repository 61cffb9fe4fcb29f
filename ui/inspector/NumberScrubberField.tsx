// A number field whose label can be dragged to change the value.
import { useEffect, useId, useRef, useState, type PointerEvent } from "react";
import { follow_pointer } from "../timeline/pointer_drag";
import { drag_factor, scrubbed_value, step_decimals, typed_number } from "./scrubber";

export interface NumberScrubberFieldProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange(value: number): void;
  drag?: boolean;
  /** Text that is no number (an emptied field) is passed on as NaN, for an owner that says so. */
  passInvalid?: boolean;
}

function shown(value: number, step: number): string {
  return Number.isFinite(value) ? String(Number(value.toFixed(Math.max(step_decimals(step), 6)))) : "";
}

export function NumberScrubberField({ label, min, max, step, value, onChange, drag = true, passInvalid = false }: NumberScrubberFieldProps) {
  const id = useId();
  const [text, setText] = useState(() => shown(value, step));
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };

  useEffect(() => {
    setText((current) => (typed_number(current) === value ? current : shown(value, step)));
  }, [value, step]);

  const onLabelPointerDown = (event: PointerEvent<HTMLLabelElement>) => {
    if (!drag || event.button !== 0 || event.detail > 1) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const x = event.clientX;
    const atPress = latest.current.value;
    follow_pointer(event.pointerId, {
      move(move) {
        const next = scrubbed_value(atPress, move.clientX - x, step, drag_factor(move), min, max);
        if (next !== latest.current.value) latest.current.onChange(next);
      },
      end() {},
    });
  };

  return (
    <div className="number-scrubber-field">
      <label htmlFor={id} className={drag ? "scrubbable" : undefined} onPointerDown={onLabelPointerDown}>
        {label}
      </label>
      <input
        id={id}
        type="number"
        min={min}
        max={max}
        step={step}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          const typed = typed_number(event.target.value);
          if (typed !== null) onChange(typed);
          else if (passInvalid) onChange(Number.NaN);
        }}
        onBlur={() => setText(shown(latest.current.value, step))}
      />
    </div>
  );
}
