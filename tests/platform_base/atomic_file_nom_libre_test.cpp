/*
 * Checks that a writer committing only under a free name leaves existing files untouched, keeps
 * its data through refusals, and leaves nothing behind if it is never committed.
 */
#include "platform/base/atomic_file.h"
#include "tests/support/test_support.h"

#include <filesystem>

using vistarel::files::AtomicFileWriter;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

TEST(AtomicFile, CommitAsNewNeverReplacesAndCanTryAnotherName) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "old");
    WriteFileText(dir / "a-1.jpg", "old too");
    {
        AtomicFileWriter w(dir / "a.jpg");
        w.write("new", 3);
        // Both names are taken: each refusal must keep the written bytes for the third try.
        EXPECT_FALSE(w.commitAsNew(dir / "a.jpg"));
        EXPECT_FALSE(w.commitAsNew(dir / "a-1.jpg"));
        EXPECT_TRUE(w.commitAsNew(dir / "a-2.jpg"));
    }
    EXPECT_EQ(ReadFileText(dir / "a.jpg"), "old");
    EXPECT_EQ(ReadFileText(dir / "a-1.jpg"), "old too");
    EXPECT_EQ(ReadFileText(dir / "a-2.jpg"), "new");
    // The two old files and a-2.jpg; a fourth entry would be a leftover work file.
    EXPECT_EQ(EntryCount(dir.path()), 3u);
}

TEST(AtomicFile, UncommittedWriterAfterRefusalsLeavesNothing) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "old");
    {
        AtomicFileWriter w(dir / "a.jpg");
        w.write("new", 3);
        EXPECT_FALSE(w.commitAsNew(dir / "a.jpg"));
    }
    // Counted once the writer is destroyed, which is when its pending data must go.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    EXPECT_EQ(ReadFileText(dir / "a.jpg"), "old");
}
