#include "services/tracklengths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using tarvelo::services::TrackLengths;

namespace {

const QString kFixtures = QStringLiteral(TARVELO_FIXTURE_DIR);

class Lengths : public testing::Test
{
protected:
    int argc_ = 1;
    char arg0_[8] = "lengths";
    char *argv_[2] = { arg0_, nullptr };
    QCoreApplication app_ { argc_, argv_ };
};

// A length is found away from the asking thread, announced once, and kept: the first look
// finds nothing yet, the ones after the announcement find it without reading again. A file
// that cannot be read has the length 0, which is known all the same.
TEST_F(Lengths, AreFoundInTheBackgroundAndKept)
{
    TrackLengths lengths;
    QSignalSpy found(&lengths, &TrackLengths::found);
    const QString cbr = kFixtures + QStringLiteral("/cbr.mp3");
    const QString missing = kFixtures + QStringLiteral("/no-such-file.mp3");

    EXPECT_FALSE(lengths.lookup(cbr));
    EXPECT_FALSE(lengths.lookup(cbr)) << "asked again while it is read";
    EXPECT_FALSE(lengths.lookup(missing));
    QElapsedTimer t;
    t.start();
    while (found.size() < 2 && t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    ASSERT_EQ(found.size(), 2) << "each path announced once";

    const qint64 expected = TrackLengths::readLength(cbr);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(lengths.lookup(cbr), std::optional<qint64>(expected));
    EXPECT_EQ(lengths.lookup(missing), std::optional<qint64>(0));
    EXPECT_EQ(lengths.lengthNow(cbr), expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(found.size(), 2) << "nothing read twice";
}

// A command that needs the length at once reads it then; an object that goes while a read
// is under way waits for it and is told nothing.
TEST_F(Lengths, CanBeReadAtOnceAndOutliveNoRead)
{
    const QString cbr = kFixtures + QStringLiteral("/cbr.mp3");
    {
        TrackLengths lengths;
        EXPECT_EQ(lengths.lengthNow(cbr), TrackLengths::readLength(cbr));
        EXPECT_EQ(lengths.lookup(cbr), std::optional<qint64>(TrackLengths::readLength(cbr)));
    }
    {
        TrackLengths lengths;
        EXPECT_FALSE(lengths.lookup(cbr));
    }
    QCoreApplication::processEvents();
}

} // namespace
