export const pageName = 'index';
