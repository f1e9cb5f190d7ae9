#pragma once

namespace Xlsx {
// Largest row and column of a worksheet, as spreadsheet programs define them.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// What one workbook may hold, all its worksheets together: far above any real
// document (a protocol has a few thousand cells), low enough that a small
// crafted file cannot make it cost gigabytes. A file beyond them is refused
// while its sheets are read, before the cells are kept; copied rows count too.
constexpr int MaxWorkbookCells = 1000000;
constexpr int MaxWorkbookRows = 500000;
constexpr int MaxWorkbookFormulas = 250000;
}
