#pragma once

#include "GuiHarness.h"

#include "detection/DetectionState.h"
#include "gui/results/DetectionPage.h"
#include "platform/MethodChannel.h"

#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vizeru::test {

// Real files in a temporary folder, scanned through the scan page, and the detection page
// opened from the scan results with its automatic size run finished.
class ResultsFixture : public ::testing::Test
{
protected:
    ResultsFixture();
    ~ResultsFixture() override;

    // name → content; equal contents are hash duplicates, equal lengths size duplicates.
    void writeVideos(const QList<std::pair<QString, QByteArray>>& files);
    // Scans the folder and opens the detection page; waits for the automatic run and scrolls
    // the page to the first group.
    void openPage();
    // Waits until the page has finished `runs` detections in all.
    void waitForRuns(int runs);
    // Starts a detection with the button and waits for it.
    void runDetection();

    QString path(const QString& name) const { return dir.filePath(name); }
    QString trashPath(const QString& name) const;
    // The file names of every group, "a.mp4 b.mp4" per group.
    QStringList groupNames() const;
    static QStringList groupNames(const DuplicateGroupList& groups);
    // The same with each group's members sorted by name: within a size or hash group they keep
    // the scan's order, which depends on the folder.
    QStringList sortedGroupNames() const;
    QStringList markedNames() const;
    QString resultKey(DuplicateMode mode) const;

    // From now on every trashItem call is recorded; paths in `refused` are answered false,
    // the others go to the real Trash.
    void recordTrashCalls();
    QStringList trashCallNames() const;

    void setChinese(bool chinese);

    QTemporaryDir dir;
    GuiHarness h;
    QPointer<DetectionPage> page;
    int finishedRuns = 0;
    QStringList trashCalls;
    QSet<QString> refused;

private:
    std::unique_ptr<MethodChannel> m_recorder;
    bool m_wasDetecting = false;
};

} // namespace vizeru::test
