/*
 * Compares the exact bytes ConsoleUi writes with expected strings, using memory streams in place
 * of the terminal. A table of cases runs status and message calls in plain and redrawn mode with
 * separate streams; further tests join both outputs in one stream and check the file dialog's
 * answer. Where the closing output matters, the interface lives in an inner block, so that its
 * destructor has written before the bytes are read.
 */
#include "app/console_ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kuvo3 {
namespace {

// A stream in memory whose bytes can be read back.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
    ~MemoryStream() {
        // Closing comes first because it may still write to the buffer; the buffer of
        // open_memstream is then the caller's to free.
        std::fclose(file_);
        std::free(buffer_);
    }
    // The open stream keeps the addresses of this object's buffer_ and size_, so a copy would
    // share the stream and close it twice.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    std::string bytes() {
        // buffer_ and size_ are only current after a flush. The explicit length also keeps any NUL
        // bytes.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    // These two stand before file_ so that their initializers run before open_memstream gets their
    // addresses; in the other order they would overwrite what it stored.
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

using Operations = std::function<void(ConsoleUi&)>;

// Run in both modes, so the two expected outputs differ only in how lines are drawn. The message
// in the middle interrupts an open status line, and the text after it has to start a new one.
void StatusesAndAMessage(ConsoleUi& ui) {
    ui.SetStatus("Reading DEM ....please wait...0 % done.");
    ui.SetStatus(" DEM read succesfully");
    ui.ShowMessage("Point falls outside Zmodel!");
    ui.SetStatus("Read 3 laser pulses to global memory");
    ui.SetStatus("7 Normalizing lidar heights to DTM...");
    ui.FinishStatusLine();
}

// Both strings are compared with the whole stream, so a stray byte fails the case as surely as a
// missing one.
struct ConsoleCase {
    const char* name;
    bool redraw;
    Operations operations;
    std::string out;  // standard output afterwards
    std::string err;  // standard error afterwards
};

TEST(ConsoleUiTest, StatusTextsAndMessagesGoToTheirStreams) {
    const std::vector<ConsoleCase> cases = {
        {"one line per status text", false, StatusesAndAMessage,
         "Reading DEM ....please wait...0 % done.\n DEM read succesfully\nRead 3 laser pulses to global memory\n"
         "7 Normalizing lidar heights to DTM...\n",
         "Point falls outside Zmodel!\n"},
        // On a terminal each text returns to the line's start and clears what a longer text
        // before it left; a message first ends the open line.
        {"one status line redrawn", true, StatusesAndAMessage,
         "\rReading DEM ....please wait...0 % done.\x1b[K\r DEM read succesfully\x1b[K\n"
         "\rRead 3 laser pulses to global memory\x1b[K\r7 Normalizing lidar heights to DTM...\x1b[K\n",
         "Point falls outside Zmodel!\n"},
        {"finishing without an open line writes nothing", true,
         [](ConsoleUi& ui) {
             ui.FinishStatusLine();
             // With no status line open, the message must not put a line end on standard output
             // either.
             ui.ShowMessage("!");
             ui.FinishStatusLine();
         },
         "", "!\n"},
        {"a line is finished once", true,
         [](ConsoleUi& ui) {
             ui.SetStatus("Status");
             ui.FinishStatusLine();
             // The first call has closed the line, so neither this one nor the message after it
             // may add a second line end.
             ui.FinishStatusLine();
             ui.ShowMessage("!");
         },
         "\rStatus\x1b[K\n", "!\n"},
        {"the end of the interface finishes the open line", true, [](ConsoleUi& ui) { ui.SetStatus("Last"); },
         "\rLast\x1b[K\n", ""},
        {"the pointer and the yield write nothing", true,
         [](ConsoleUi& ui) {
             ui.SetPointer(PointerKind::Hourglass);
             EXPECT_TRUE(ui.YieldToWindow());
             ui.SetPointer(PointerKind::Arrow);
         },
         "", ""},
    };
    for (const auto& c : cases) {
        // All cases share the assertions below, so the trace tells which one failed.
        SCOPED_TRACE(c.name);
        MemoryStream out;
        MemoryStream err;
        {
            // The interface must be gone before the comparison: the "Last" case gets its line end
            // only from the destructor. The streams are declared outside the block because they
            // have to outlive it.
            ConsoleUi ui(out.file(), err.file(), c.redraw);
            c.operations(ui);
        }
        EXPECT_EQ(out.bytes(), c.out);
        EXPECT_EQ(err.bytes(), c.err);
    }
}

// Sharing one stream makes the order between the two outputs visible, which separate streams
// cannot show: the line end that closes the status must come before the message text.
TEST(ConsoleUiTest, OnOneTerminalAMessageStandsOnItsOwnLine) {
    // Standard output and standard error on the same terminal.
    MemoryStream terminal;
    {
        ConsoleUi ui(terminal.file(), terminal.file(), true);
        ui.SetStatus("1 Normalizing lidar heights to DTM...");
        ui.ShowMessage("Problem in determining Percentiles!");
        ui.SetStatus("1 Ground normalized heights computed!; DONE ESTIMATION!");
    }
    EXPECT_EQ(terminal.bytes(),
              "\r1 Normalizing lidar heights to DTM...\x1b[K\nProblem in determining Percentiles!\n"
              "\r1 Ground normalized heights computed!; DONE ESTIMATION!\x1b[K\n");
}

TEST(ConsoleUiTest, TheFileDialogAnswersWithTheGivenPath) {
    MemoryStream out;
    ConsoleUi ui(out.file(), out.file(), false);
    // Until a path is set, the dialog answers as if cancelled.
    EXPECT_EQ(ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr"), std::nullopt);
    ui.SetChosenFile("/data/dtm/area.hdr");
    EXPECT_EQ(ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr"),
              std::optional<std::string>("/data/dtm/area.hdr"));
    // Both outputs go to this stream, so one check shows that neither dialog call printed its
    // title or filter.
    EXPECT_EQ(out.bytes(), "");
}

}  // namespace
}  // namespace kuvo3
