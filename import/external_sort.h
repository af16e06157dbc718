#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "common/memory_release.h"
#include "common/result.h"
#include "import/spill_file.h"

namespace kuvo3::import {

// Sorts any number of trivially copyable records with memory bounded by a budget: records
// are held until the budget is reached, then sorted and written to the scratch file as a
// run; the runs are merged as they are read back. `Less` must be a total order, so that
// the result does not depend on where the runs were cut.
template <class T, class Less>
class ExternalSort {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ExternalSort(std::size_t budget_bytes, ScratchSpace& scratch, Less less = Less{})
        : held_most_(std::max<std::size_t>(2, budget_bytes / sizeof(T))), scratch_(scratch), less_(less),
          budget_(budget_bytes) {}

    // False when a run could not be written; error() says why.
    bool Add(const T& record) {
        if (error_) return false;
        if (held_.capacity() == 0) Reserve();
        held_.push_back(record);
        if (held_.size() >= held_most_) return WriteRun();
        if (presort_ != 0 && held_.size() - SortedEnd() >= presort_) {
            std::sort(held_.begin() + static_cast<std::ptrdiff_t>(SortedEnd()), held_.end(), less_);
            sorted_ends_.push_back(held_.size());
        }
        return true;
    }

    // Sorts what is held in pieces of at least `records` as they are added (what was held
    // before, at the next addition), to be merged at the end: the work moves to the time
    // of adding (for records that come from a slower source, while it makes the next
    // ones). The order given is the same.
    void PresortIn(std::size_t records) { presort_ = records; }

    // Makes the memory of the first `records` records held ready before they are added,
    // for a caller with a core to spare while a slower source makes them (fresh memory is
    // costly to get from the system). A hint: without the memory it changes nothing. Not
    // to be called while another thread adds records.
    void Prepare(std::size_t records) noexcept {
        try {
            if (held_.capacity() == 0) Reserve();
            PrefaultForWriting(held_.data(), std::min(records, held_most_) * sizeof(T));
        } catch (const std::bad_alloc&) {
            // Add asks again, and reports what it cannot get.
        }
    }

    // True when the next Add writes a run to the scratch file.
    bool WouldSpill() const { return held_.size() + 1 >= held_most_; }
    // Drops every record added (none may have been written as a run yet).
    void Clear() {
        held_ = {};
        sorted_ends_.clear();
    }

    bool ok() const { return !error_; }
    const std::string& error() const { return *error_; }
    std::size_t runs() const { return runs_.size(); }

    // Hands every record to `f` in order; the records are gone afterwards.
    template <class F>
    Result<bool> ForEach(F f) {
        if (error_) return Failure{*error_};
        if (runs_.empty()) {
            if (SortedEnd() < held_.size()) {
                std::sort(held_.begin() + static_cast<std::ptrdiff_t>(SortedEnd()), held_.end(), less_);
                sorted_ends_.push_back(held_.size());
            }
            MergeHeld(f);
            Clear();
            return true;
        }
        if (!held_.empty() && !WriteRun()) return Failure{*error_};
        held_ = {};
        return Merge(f);
    }

private:
    struct Run {
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
    };

    struct Reader {
        Run run;
        std::uint64_t taken = 0;   // records of the run read into the buffer so far
        std::vector<T> buffer;
        std::size_t next = 0;
    };

    void Reserve() {
        held_.reserve(held_most_);
        AdviseHugePages(held_.data(), held_most_ * sizeof(T));
    }

    std::size_t SortedEnd() const { return sorted_ends_.empty() ? 0 : sorted_ends_.back(); }

    // Hands the held records, sorted piece by piece, to `f` in order.
    template <class F>
    void MergeHeld(F f) {
        if (sorted_ends_.size() <= 1) {
            for (const T& record : held_) f(record);
            return;
        }
        std::vector<std::pair<std::size_t, std::size_t>> pieces;  // next, end
        std::size_t begin = 0;
        for (const std::size_t end : sorted_ends_) {
            if (end > begin) pieces.emplace_back(begin, end);
            begin = end;
        }
        const auto later = [&](const auto& a, const auto& b) { return less_(held_[b.first], held_[a.first]); };
        std::make_heap(pieces.begin(), pieces.end(), later);
        while (!pieces.empty()) {
            std::pop_heap(pieces.begin(), pieces.end(), later);
            auto& piece = pieces.back();
            f(held_[piece.first]);
            if (++piece.first == piece.second) pieces.pop_back();
            else std::push_heap(pieces.begin(), pieces.end(), later);
        }
    }

    bool WriteRun() {
        sorted_ends_.clear();
        std::sort(held_.begin(), held_.end(), less_);
        auto file = scratch_.File();
        if (!file) {
            error_ = file.error();
            return false;
        }
        const auto at = AppendRecords<T>(**file, held_);
        if (!at) {
            error_ = at.error();
            return false;
        }
        runs_.push_back(Run{*at, held_.size()});
        held_.clear();
        return true;
    }

    static Result<bool> Refill(SpillFile& file, Reader& r, std::size_t block) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, r.run.count - r.taken));
        r.buffer.resize(n);
        r.next = 0;
        if (n == 0) return true;
        const auto read = ReadRecords<T>(file, r.run.offset + r.taken * sizeof(T), r.buffer);
        if (!read) return read;
        r.taken += n;
        return true;
    }

    template <class F>
    Result<bool> Merge(F f) {
        auto file = scratch_.File();
        if (!file) return Failure{file.error()};
        const std::size_t block = std::max<std::size_t>(1024, budget_ / sizeof(T) / runs_.size());
        std::vector<Reader> readers(runs_.size());
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            readers[i].run = runs_[i];
            const auto filled = Refill(**file, readers[i], block);
            if (!filled) return filled;
        }
        // A heap of the readers by their next record; the smallest on top.
        const auto later = [&](std::size_t a, std::size_t b) {
            return less_(readers[b].buffer[readers[b].next], readers[a].buffer[readers[a].next]);
        };
        std::vector<std::size_t> heap;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (!readers[i].buffer.empty()) heap.push_back(i);
        }
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Reader& r = readers[heap.back()];
            f(r.buffer[r.next]);
            if (++r.next == r.buffer.size()) {
                const auto filled = Refill(**file, r, block);
                if (!filled) return filled;
            }
            if (r.buffer.empty()) heap.pop_back();
            else std::push_heap(heap.begin(), heap.end(), later);
        }
        runs_.clear();
        return true;
    }

    std::size_t held_most_;
    ScratchSpace& scratch_;
    Less less_;
    std::size_t budget_;
    std::vector<T> held_;
    std::size_t presort_ = 0;
    std::vector<std::size_t> sorted_ends_;  // ends of the sorted pieces of held_
    std::vector<Run> runs_;
    std::optional<std::string> error_;
};

}  // namespace kuvo3::import
