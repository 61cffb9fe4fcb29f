// A text, or a template that makes the text from its (already formatted)
// arguments.
export type TranslationValue = string | ((...args: string[]) => string);

export type Locale = "en" | "ko";
