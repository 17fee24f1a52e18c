// The board's pages of 15 rows. A stored page beyond the end shows the last page.
export const BOARD_PAGE_SIZE = 15;

export interface BoardPage<T> {
  page: number;
  pageCount: number;
  rows: T[];
}

export function pageOf<T>(rows: readonly T[], requested: unknown, size = BOARD_PAGE_SIZE): BoardPage<T> {
  const pageCount = Math.max(1, Math.ceil(rows.length / size));
  const asked = typeof requested === "number" && Number.isFinite(requested) ? Math.floor(requested) : 1;
  const page = Math.min(pageCount, Math.max(1, asked));
  return { page, pageCount, rows: rows.slice((page - 1) * size, page * size) };
}

export const previousPage = (page: number) => Math.max(1, page - 1);
export const nextPage = (page: number, pageCount: number) => Math.min(pageCount, page + 1);
