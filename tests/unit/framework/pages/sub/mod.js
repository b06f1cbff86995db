import { pageName } from '../util.js';

export function describe() {
  return 'module:' + pageName;
}
