// The cache figures measured off the event loop: the same numbers as the direct walks, a
// request during a walk answered once with what is on disk after it, a cancelled or
// abandoned walk that says nothing, and figures taken over from a detection run.
#include "cache/CacheMeter.h"
#include "TestEnv.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;

namespace {

struct MeterFixture
{
    MeterFixture()
    {
        storage.initialise();
        storage.set("locale", "en");
        writeFile(cache.familyFolder(CacheFamily::audioFingerprints) + QStringLiteral("/a.json.gz"),
                  QByteArray(100, 'a'));
        writeFile(cache.familyFolder(CacheFamily::tmkPdqf) + QStringLiteral("/v.tmk"), QByteArray(1000, 'v'));
        writeFile(cache.scratchFolder(CacheFamily::tmkPdqf) + QStringLiteral("/part.tmk"),
                  QByteArray(10, 'p'));
        writeFile(cache.scratchFolder(CacheFamily::clipEmbeddings) + QStringLiteral("/f.png"),
                  QByteArray(7, 'c'));
        writeFile(cache.familyFolder(CacheFamily::sha256) + QStringLiteral("/h.json.gz"), QByteArray(3, 'h'));
        // The families of the registered similarity methods, as the window's root gives them.
        meter.setFamilies(
            {CacheFamily::audioFingerprints, CacheFamily::tmkPdqf, CacheFamily::clipEmbeddings});
    }

    // The finished measurements until the meter is idle again.
    QList<CacheFigures> settle(QSignalSpy& spy)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !meter.isMeasuring(); }, 30000));
        QTest::qWait(20); // nothing else may follow
        QList<CacheFigures> out;
        for (const QList<QVariant>& args : spy)
            out.append(args.at(0).value<CacheFigures>());
        return out;
    }

    ScopedHome home;
    SettingsStorage storage;
    AnalysisCache cache{&storage};
    CacheMeter meter{cache};
};

} // namespace

TEST(CacheMeter, MeasuresWhatTheDirectWalksFind)
{
    MeterFixture f;
    QSignalSpy spy(&f.meter, &CacheMeter::measured);
    EXPECT_FALSE(f.meter.figures().has_value());
    f.meter.refresh();
    const QList<CacheFigures> measured = f.settle(spy);
    ASSERT_EQ(measured.size(), 1);
    EXPECT_EQ(measured[0].whole, f.cache.wholeCacheSize());
    EXPECT_EQ(measured[0].whole, 100 + 1000 + 10 + 7 + 3 + QFileInfo(f.storage.filePath()).size());
    EXPECT_EQ(measured[0].family(CacheFamily::audioFingerprints), 100);
    EXPECT_EQ(measured[0].family(CacheFamily::tmkPdqf), 1010);
    EXPECT_EQ(measured[0].family(CacheFamily::clipEmbeddings), 7);
    ASSERT_TRUE(f.meter.figures().has_value());
    EXPECT_EQ(f.meter.figures()->whole, measured[0].whole);
}

TEST(CacheMeter, ARequestDuringAWalkIsAnsweredOnceWithTheLaterState)
{
    MeterFixture f;
    QSignalSpy spy(&f.meter, &CacheMeter::measured);
    f.meter.refresh();
    // The event loop has not run, so the first walk's answer cannot have arrived yet.
    ASSERT_TRUE(f.meter.isMeasuring());
    writeFile(f.cache.familyFolder(CacheFamily::audioFingerprints) + QStringLiteral("/b.json.gz"),
              QByteArray(50, 'b'));
    f.meter.refresh();
    f.meter.refresh();
    const QList<CacheFigures> measured = f.settle(spy);
    ASSERT_EQ(measured.size(), 1);
    EXPECT_EQ(measured[0].family(CacheFamily::audioFingerprints), 150);
}

TEST(CacheMeter, CancelledOrAbandonedWalksSayNothing)
{
    MeterFixture f;
    QSignalSpy spy(&f.meter, &CacheMeter::measured);
    f.meter.refresh();
    f.meter.cancel();
    EXPECT_TRUE(f.settle(spy).isEmpty());
    EXPECT_FALSE(f.meter.figures().has_value());

    // Usable again afterwards.
    f.meter.refresh();
    EXPECT_EQ(f.settle(spy).size(), 1);

    // Destroyed mid-walk: the walk stops and its answer is dropped with the meter. The
    // receiver outlives the meter, and a queued call reaches it even from a meter that is
    // gone: an answer given while it was being destroyed would still arrive.
    QObject receiver;
    int answers = 0;
    auto gone = std::make_unique<CacheMeter>(f.cache);
    QObject::connect(
        gone.get(), &CacheMeter::measured, &receiver, [&answers] { ++answers; }, Qt::QueuedConnection);
    gone->refresh();
    ASSERT_TRUE(gone->isMeasuring());
    gone.reset();
    // Everything posted before this marker has run once it has.
    bool drained = false;
    QMetaObject::invokeMethod(
        &receiver, [&drained] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&drained] { return drained; }, 30000));
    EXPECT_EQ(answers, 0);
}

TEST(CacheMeter, AdoptsARunsFiguresOnlyWhenItHasTheRest)
{
    MeterFixture f;
    QSignalSpy spy(&f.meter, &CacheMeter::measured);

    // Nothing measured yet: the other families are unknown, so it measures everything.
    f.meter.adopt(CacheFamily::tmkPdqf, 1, 2);
    ASSERT_TRUE(f.meter.isMeasuring());
    QList<CacheFigures> measured = f.settle(spy);
    ASSERT_EQ(measured.size(), 1);
    EXPECT_EQ(measured[0].family(CacheFamily::tmkPdqf), 1010);
    const CacheFigures walked = measured[0];

    // With figures at hand, the run's family and whole size replace theirs at once.
    spy.clear();
    f.meter.adopt(CacheFamily::audioFingerprints, 5000, 9000);
    EXPECT_FALSE(f.meter.isMeasuring());
    ASSERT_EQ(spy.size(), 1);
    const CacheFigures adopted = spy.first().first().value<CacheFigures>();
    EXPECT_EQ(adopted.family(CacheFamily::audioFingerprints), 5000);
    EXPECT_EQ(adopted.whole, 9000);
    EXPECT_EQ(adopted.family(CacheFamily::tmkPdqf), walked.family(CacheFamily::tmkPdqf));
    EXPECT_EQ(adopted.family(CacheFamily::clipEmbeddings), walked.family(CacheFamily::clipEmbeddings));
    EXPECT_EQ(f.meter.figures()->family(CacheFamily::audioFingerprints), 5000);

    // A walk under way would answer later with older figures: measure again instead.
    spy.clear();
    f.meter.refresh();
    f.meter.adopt(CacheFamily::audioFingerprints, 7, 7);
    measured = f.settle(spy);
    ASSERT_EQ(measured.size(), 1);
    EXPECT_EQ(measured[0].family(CacheFamily::audioFingerprints), 100)
        << "what is on disk, not the adopted figure";
}
