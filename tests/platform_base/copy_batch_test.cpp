// Copies named only once their batch is on disk: no name before the commit, none after a
// failed flush, none over a file that took the name meanwhile; and which earlier copies count
// as complete for "skip existing".
#include "platform/base/copy_batch.h"
#include "platform/base/existing_copy.h"
#include "platform/base/work_files.h"
#include "tests/support/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

using namespace vistarel;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

TEST(CopyBatch, NamesOnlyAtCommitNeverOverAFileAndLeavesNothingWhenDropped) {
    TempDir dir;
    fs::create_directories(dir / "d");
    WriteFileText(dir / "a.jpg", "photo A");
    WriteFileText(dir / "b.jpg", "photo B");
    WriteFileText(dir / "c.jpg", "photo C");
    ::chmod((dir / "c.jpg").c_str(), 0640);
    {
        files::CopyBatch lot;
        files::CopyBatch::Id a = 0, b = 0, c = 0;
        ASSERT_EQ(lot.Stage(dir / "a.jpg", dir / "d/a.jpg", {}, nullptr, {}, &a),
                  files::CopyResult::Copied);
        ASSERT_EQ(lot.Stage(dir / "b.jpg", dir / "d/b.jpg", {}, nullptr, {}, &b),
                  files::CopyResult::Copied);
        ASSERT_EQ(lot.Stage(dir / "c.jpg", dir / "d/c.jpg", {}, nullptr, {}, &c, true,
                            [&](const fs::path &) { return dir / "d/c-1.jpg"; }),
                  files::CopyResult::Copied);
        // Nothing has a name yet; the pending data can be read already (for a backup).
        EXPECT_EQ(EntryCount(dir / "d"), 1u); // c's work file, the only one with a path
        EXPECT_EQ(ReadFileText(lot.DataPath(a)), "photo A");
        EXPECT_EQ(ReadFileText(lot.DataPath(c)), "photo C");
        // Someone else takes two of the names before the commit.
        WriteFileText(dir / "d/b.jpg", "pris entre-temps");
        WriteFileText(dir / "d/c.jpg", "pris aussi");
        const auto issues = lot.Commit();
        ASSERT_EQ(issues.size(), 3u);
        EXPECT_EQ(issues[0].error, 0);
        EXPECT_EQ(issues[1].error, EEXIST);
        EXPECT_EQ(issues[2].error, 0);
        EXPECT_EQ(issues[2].destination, dir / "d/c-1.jpg");
        EXPECT_TRUE(lot.Finish().empty());
        EXPECT_EQ(ReadFileText(dir / "d/a.jpg"), "photo A");
        EXPECT_EQ(ReadFileText(dir / "d/b.jpg"), "pris entre-temps");
        EXPECT_EQ(ReadFileText(dir / "d/c.jpg"), "pris aussi");
        EXPECT_EQ(ReadFileText(dir / "d/c-1.jpg"), "photo C");
        struct stat st {};
        ::stat((dir / "d/c-1.jpg").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(EntryCount(dir / "d"), 4u); // no work file left

        // A batch dropped before its commit leaves nothing.
        ASSERT_EQ(lot.Stage(dir / "a.jpg", dir / "d/e.jpg", {}, nullptr, {}, nullptr, true),
                  files::CopyResult::Copied);
        ASSERT_EQ(lot.Stage(dir / "a.jpg", dir / "d/f.jpg", {}, nullptr, {}, nullptr),
                  files::CopyResult::Copied);
    }
    EXPECT_EQ(EntryCount(dir / "d"), 4u);
}

// A batch of large copies, nameless and with work files, some dropped on the way: the others
// come out whole, the dropped ones leave nothing.
TEST(CopyBatch, LargeCopiesDroppedOnTheWayLeaveNothingAndTheOthersComeOutWhole) {
    TempDir dir;
    fs::create_directories(dir / "d");
    std::string big(6 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 2654435761u >> 24);
    WriteFileText(dir / "big.jpg", big);
    files::CopyBatch lot;
    for (int i = 0; i < 12; ++i) {
        files::CopyBatch::Id id = 0;
        ASSERT_EQ(lot.Stage(dir / "big.jpg", dir / "d" / (std::to_string(i) + ".jpg"), {}, nullptr,
                            {}, &id, i % 3 == 0),
                  files::CopyResult::Copied);
        if (i % 4 == 1)
            lot.Drop(id);
    }
    const auto issues = lot.Commit();
    ASSERT_EQ(issues.size(), 9u);
    EXPECT_TRUE(lot.Finish().empty());
    for (const auto &issue : issues) {
        EXPECT_EQ(issue.error, 0);
        EXPECT_EQ(ReadFileText(issue.destination), big) << issue.destination;
    }
    EXPECT_EQ(EntryCount(dir / "d"), 9u);
    for (int i : {1, 5, 9})
        EXPECT_FALSE(fs::exists(dir / "d" / (std::to_string(i) + ".jpg")));
}

TEST(CopyBatch, AFailedFlushNamesNothingAndAFailedLastFlushIsTold) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "photo A");
    WriteFileText(dir / "d.jpg", "ancienne");
    files::CopyBatch lot;
    int flushes = 0;
    lot.flushFault = [&](const fs::path &) { return ++flushes == 1 ? EIO : 0; };
    ASSERT_EQ(lot.Stage(dir / "a.jpg", dir / "b.jpg", {}, nullptr, {}, nullptr),
              files::CopyResult::Copied);
    ASSERT_EQ(
        lot.Stage(dir / "a.jpg", dir / "d.jpg", {.replaceExisting = true}, nullptr, {}, nullptr),
        files::CopyResult::Copied);
    for (const auto &issue : lot.Commit())
        EXPECT_EQ(issue.error, EIO);
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
    EXPECT_EQ(ReadFileText(dir / "d.jpg"), "ancienne");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
    EXPECT_TRUE(lot.Finish().empty()); // no name was given, none to flush

    // The data flush goes through, the names' flush fails: the caller is told where.
    lot.flushFault = [&](const fs::path &) { return ++flushes == 3 ? EIO : 0; };
    ASSERT_EQ(
        lot.Stage(dir / "a.jpg", dir / "d.jpg", {.replaceExisting = true}, nullptr, {}, nullptr),
        files::CopyResult::Copied);
    EXPECT_EQ(lot.Commit().front().error, 0);
    EXPECT_EQ(ReadFileText(dir / "d.jpg"), "photo A");
    const auto echecs = lot.Finish();
    ASSERT_EQ(echecs.size(), 1u);
    EXPECT_EQ(echecs.front().error, EIO);
    EXPECT_EQ(echecs.front().destination, dir / "d.jpg");
}

// A name is on disk once a flush of its file system has ended well after it was given. A flush
// that fails vouches for none of the names given before it and not yet covered by a good one,
// and a later good flush does not either (the kernel tells a write error once): Finish() tells
// them all, with the failed flush's error.
TEST(CopyBatch, AFailedFlushFailsEveryNameNotYetVouchedForEvenAfterAGoodOne) {
    TempDir dir;
    for (const char *name : {"a", "b", "c"})
        WriteFileText(dir / (std::string(name) + ".jpg"), std::string("photo ") + name);
    // Flush 1 holds a's data; 2, b's data and a's name; 3, c's data and b's name; 4 (Finish)
    // c's name.
    const struct {
        const char *cas;
        std::set<int> failing;
        std::vector<int> named;     // the copies named (indexes into a, b, c)
        std::vector<int> unvouched; // the copies Finish() tells, in order
        int flushes;
    } cases[] = {
        {"every flush good", {}, {0, 1, 2}, {}, 4},
        {"a failed flush, then good ones", {2}, {0, 2}, {0}, 4},
        {"the failed flush is the last batch's", {3}, {0, 1}, {1}, 3},
        {"two failed flushes", {2, 4}, {0, 2}, {0, 2}, 4},
        {"only the last names' flush fails", {4}, {0, 1, 2}, {2}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(dir / "d");
        fs::create_directories(dir / "d");
        files::CopyBatch lot;
        int flushes = 0;
        lot.flushFault = [&](const fs::path &) { return c.failing.count(++flushes) ? EIO : 0; };
        files::CopyBatch::Id ids[3] = {};
        const char *names[3] = {"a", "b", "c"};
        std::vector<files::CopyBatch::Outcome> outcomes;
        for (int i = 0; i < 3; ++i) {
            const std::string file = std::string(names[i]) + ".jpg";
            ASSERT_EQ(lot.Stage(dir / file, dir / "d" / file, {}, nullptr, {}, &ids[i]),
                      files::CopyResult::Copied);
            for (auto &o : lot.CommitInBackground())
                outcomes.push_back(o);
        }
        for (auto &o : lot.Collect())
            outcomes.push_back(o);
        ASSERT_EQ(outcomes.size(), 3u);
        std::vector<int> named;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(outcomes[i].id, ids[i]);
            if (outcomes[i].error == 0)
                named.push_back(i);
            else
                EXPECT_EQ(outcomes[i].error, EIO);
        }
        EXPECT_EQ(named, c.named);
        const auto told = lot.Finish();
        EXPECT_EQ(flushes, c.flushes);
        std::vector<int> unvouched;
        for (const auto &o : told) {
            EXPECT_EQ(o.error, EIO);
            for (int i = 0; i < 3; ++i)
                if (o.id == ids[i]) {
                    unvouched.push_back(i);
                    EXPECT_EQ(o.destination, dir / "d" / (std::string(names[i]) + ".jpg"));
                }
        }
        EXPECT_EQ(unvouched, c.unvouched);
        EXPECT_TRUE(lot.Finish().empty());
    }
}

// A job lets a batch flush while it writes the next: each copy is named only once the flush
// that covers it has ended, each flush covers the names given before it, and a failed flush
// fails only its own batch.
TEST(CopyBatch, ABatchFlushedInTheBackgroundIsNamedOnlyWhenItsFlushHasEnded) {
    TempDir dir;
    fs::create_directories(dir / "d");
    for (const char *name : {"a", "b", "c", "e"})
        WriteFileText(dir / (std::string(name) + ".jpg"), std::string("photo ") + name);
    const auto stage = [&](files::CopyBatch &lot, const char *name, bool named = false) {
        const std::string file = std::string(name) + ".jpg";
        ASSERT_EQ(lot.Stage(dir / file, dir / "d" / file, {}, nullptr, {}, nullptr, named),
                  files::CopyResult::Copied);
    };
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails);
        fs::remove_all(dir / "d");
        fs::create_directories(dir / "d");
        // What each flush finds named when it starts (kept until the batch in flight at the
        // end has gone with the batch).
        std::vector<std::size_t> namedAtFlush;
        files::CopyBatch lot;
        lot.flushFault = [&](const fs::path &) {
            namedAtFlush.push_back(EntryCount(dir / "d"));
            return firstFails && namedAtFlush.size() == 1 ? EIO : 0;
        };
        stage(lot, "a");
        stage(lot, "b", true);
        EXPECT_TRUE(lot.CommitInBackground().empty());
        stage(lot, "c");
        EXPECT_EQ(EntryCount(dir / "d"), 1u); // b's work file, nothing named
        const auto first = lot.CommitInBackground();
        ASSERT_EQ(first.size(), 2u);
        for (const auto &issue : first)
            EXPECT_EQ(issue.error, firstFails ? EIO : 0);
        EXPECT_EQ(fs::exists(dir / "d/a.jpg"), !firstFails);
        EXPECT_EQ(fs::exists(dir / "d/b.jpg"), !firstFails);
        EXPECT_FALSE(fs::exists(dir / "d/c.jpg"));
        const auto second = lot.Collect();
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second.front().error, 0);
        EXPECT_EQ(ReadFileText(dir / "d/c.jpg"), "photo c");
        EXPECT_TRUE(lot.Collect().empty());
        EXPECT_TRUE(lot.Finish().empty());
        // The second flush started once a and b had their names (or their failure).
        ASSERT_EQ(namedAtFlush.size(), 3u); // two batches, then the last names
        EXPECT_EQ(namedAtFlush[1], firstFails ? 0u : 2u);
        EXPECT_EQ(namedAtFlush[2], firstFails ? 1u : 3u);

        // A batch still in flight when the job goes away is left unnamed, without a trace.
        stage(lot, "e", true);
        lot.CommitInBackground();
    }
    EXPECT_EQ(EntryCount(dir / "d"), 1u);
    EXPECT_EQ(ReadFileText(dir / "d/c.jpg"), "photo c");
}

TEST(CopyBatch, AToolsWorkFileJoinsTheBatchAndTheLimitAsksForACommit) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "A");
    files::CopyBatch lot(2);
    files::WorkFile travail = files::CreateWorkFile(dir / "a.piv");
    ASSERT_EQ(::write(travail.fd, "image", 5), 5);
    lot.Adopt(files::StagedFile(std::move(travail)), dir / "a.piv", true);
    EXPECT_FALSE(lot.ShouldCommit());
    ASSERT_EQ(lot.Stage(dir / "a.jpg", dir / "b.jpg", {}, nullptr, {}, nullptr),
              files::CopyResult::Copied);
    EXPECT_TRUE(lot.ShouldCommit());
    lot.Commit();
    EXPECT_EQ(ReadFileText(dir / "a.piv"), "image");
    EXPECT_EQ(EntryCount(dir.path()), 3u);
}

// Only the same bytes, compared in full, are the copy: a copy cut short (or with zeros where
// its data never reached the disk, anywhere in it) is to be made again; anything else under
// the name is another file, larger or smaller, and never counts as the copy.
TEST(ExistingCopy, OnlyTheSameBytesComparedInFullAreTheCopy) {
    TempDir dir;
    // 4 MB over several of the compare's chunks, with no run of equal bytes.
    std::string photo(4 << 20, 'x');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = char(1 + (i * 2654435761u >> 13) % 251);
    WriteFileText(dir / "photo.jpg", photo);
    std::string finZeros = photo;
    std::fill(finZeros.begin() + 150000, finZeros.end(), '\0');
    // A megabyte never written, in the middle, between any three samples of 64 KB.
    std::string trouAuMilieu = photo;
    std::fill(trouAuMilieu.begin() + (1 << 20) + 4096, trouAuMilieu.begin() + (2 << 20) + 4096,
              '\0');
    const auto changer = [](std::string texte, std::size_t ou) {
        texte[ou] = texte[ou] == 'Q' ? 'R' : 'Q';
        return texte;
    };
    const std::string octetAuMilieu = changer(photo, (3 << 20) + 77);
    const std::string zerosEtAutre = changer(trouAuMilieu, (3 << 20) + 5);
    const struct {
        const char *cas;
        std::optional<std::string> existant;
        files::ExistingCopy attendu;
    } cas[] = {
        {"absente", std::nullopt, files::ExistingCopy::Absent},
        {"vide", std::string(), files::ExistingCopy::Incomplete},
        {"coupée", photo.substr(0, 65536), files::ExistingCopy::Incomplete},
        {"coupée après plusieurs morceaux", photo.substr(0, (5 << 20) / 2),
         files::ExistingCopy::Incomplete},
        {"fin jamais écrite", finZeros, files::ExistingCopy::Incomplete},
        {"un mégaoctet de zéros au milieu", trouAuMilieu, files::ExistingCopy::Incomplete},
        {"un octet changé loin des échantillons", octetAuMilieu, files::ExistingCopy::Different},
        {"des zéros et un octet changé", zerosEtAutre, files::ExistingCopy::Different},
        {"autre photo plus courte", std::string(5000, 'z'), files::ExistingCopy::Different},
        {"début identique puis autre chose", photo.substr(0, 70000) + "autre",
         files::ExistingCopy::Different},
        {"identique", photo, files::ExistingCopy::Complete},
        {"autre photo plus grande", photo + "suite", files::ExistingCopy::Different},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.cas);
        const fs::path copie = dir / "copie.jpg";
        fs::remove(copie);
        if (c.existant)
            WriteFileText(copie, *c.existant);
        EXPECT_EQ(files::CheckExistingCopy(dir / "photo.jpg", copie), c.attendu);
    }
    // A folder, a link (even to the photo) and an unreadable file are not the copy; the photo
    // itself is.
    fs::create_directories(dir / "dossier.jpg");
    fs::create_symlink(dir / "photo.jpg", dir / "lien.jpg");
    EXPECT_EQ(files::CheckExistingCopy(dir / "photo.jpg", dir / "dossier.jpg"),
              files::ExistingCopy::Different);
    EXPECT_EQ(files::CheckExistingCopy(dir / "photo.jpg", dir / "lien.jpg"),
              files::ExistingCopy::Different);
    EXPECT_EQ(files::CheckExistingCopy(dir / "photo.jpg", dir / "photo.jpg"),
              files::ExistingCopy::Complete);
    // The source read once against a destination and its backups, each judged on its own.
    WriteFileText(dir / "d.jpg", photo);
    WriteFileText(dir / "k.jpg", trouAuMilieu);
    WriteFileText(dir / "k2.jpg", photo + "x");
    const auto verdicts = files::CheckExistingCopies(
        dir / "photo.jpg", {dir / "d.jpg", dir / "k.jpg", dir / "k2.jpg", dir / "absente.jpg"});
    EXPECT_EQ(verdicts, (std::vector<files::ExistingCopy>{
                            files::ExistingCopy::Complete, files::ExistingCopy::Incomplete,
                            files::ExistingCopy::Different, files::ExistingCopy::Absent}));
}
