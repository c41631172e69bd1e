#pragma once
#include "core/imports/import_cell_readers.h"
#include "utils/csv_reader.h"

#include <QtGlobal>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

// Reading a large CSV export on several threads: the bytes after the header
// are cut at line ends into parts, each part is read by its own reader on
// its own thread, and the records are joined in file order. A cut may fall
// inside a quoted field that holds a line end; that is found out afterwards
// (the part before it does not end exactly at the cut) and the rest of the
// file is then read on from where that part stands, on one thread. The
// records are the same as one reader's, line for line.
//
// Measured on 500,000-line till exports (a fresh process, 8 cores shared
// with other work): no steady gain on 2 or 8 cores over one thread (from 5 %
// less to twice the wall time as the load changed), for 12 MiB (8 parts) to
// 40 MiB (2 parts) more memory while the parts' records are joined. The
// parsers therefore read on one thread unless a caller asks for parts.
namespace tesmor::imports {

// Reads the records after `file`'s current one into `out`.
// `readPart(csv::ExportReader &part, const char *stop, std::vector<T> &records)`
// reads records of `part` while `part.nextRawBefore(stop)`,
// appending what it makes of them; it must keep no state between lines that
// changes what a later line becomes, except through what it shares with the
// other parts under a lock. `out` should have room reserved for every line.
template <typename T, typename ReadPart>
void readInParts(csv::ExportReader &file, int parts, std::vector<T> &out, ReadPart readPart)
{
    const char *const end = file.stopAtEnd();
    const std::vector<const char *> cuts = parts > 1 ? file.splitPoints(parts) : std::vector<const char *>();
    if (cuts.empty()) {
        readPart(file, end, out);
        return;
    }
    const size_t n = cuts.size() + 1;
    std::vector<csv::ExportReader> readers;
    readers.reserve(n);
    readers.push_back(file.partFrom(file.position()));
    for (const char *cut : cuts)
        readers.push_back(file.partFrom(cut));
    auto stopOf = [&](size_t i) { return i + 1 < n ? cuts[i] : end; };

    // The first part writes straight into `out`; the others into their own
    // vectors, reserved for their lines.
    std::vector<std::vector<T>> records(n);
    std::vector<std::exception_ptr> failures(n);
    auto run = [&](size_t i) {
        try {
            std::vector<T> &into = i == 0 ? out : records[i];
            if (i > 0) {
                csv::ExportBytes range = file.bytes();
                range.begin = cuts[i - 1];
                range.end = stopOf(i);
                reserveRecords(into, size_t(range.lineCount()));
            }
            readPart(readers[i], stopOf(i), into);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(n - 1);
        for (size_t i = 1; i < n; ++i)
            threads.emplace_back(run, i);
        run(0);
    } // joined
    for (size_t i = 0; i < n; ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        std::vector<T> &part = i == 0 ? out : records[i];
        const bool cutHolds = readers[i].position() == stopOf(i);
        if (!cutHolds) // the next cut lay inside a record: read on from here
            readPart(readers[i], end, part);
        if (i > 0) {
            out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            std::vector<T>().swap(part);
        }
        if (!cutHolds)
            return;
    }
}

} // namespace tesmor::imports
