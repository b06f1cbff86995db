// The wooden fish's beat in seconds. The renderer lifts the mallet and sounds each knock on it and
// the characters nod on it, so both read it from here and stay in phase.
export const BEAT = 1.1;
