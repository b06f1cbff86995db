// The ranges of the configuration values that the pages set: the settings page's sliders and rest
// list, and the pet page's wheel zoom and rest reminder. The native side holds a change through
// `set_config` and the configuration file to the same ranges (src/config/app_config_fields.h); a
// test keeps the two equal.

/** The pet's size factor; the slider and a wheel notch move it by `step`. */
export const SCALE_RANGE = Object.freeze({ min: 0.3, max: 2, step: 0.05 });

/** The pet's opacity; the slider moves it by `step`. */
export const OPACITY_RANGE = Object.freeze({ min: 0.2, max: 1, step: 0.05 });

/** Inputs between two rest reminders. */
export const REST_INTERVAL_RANGE = Object.freeze({ min: 1000, max: 5000 });
