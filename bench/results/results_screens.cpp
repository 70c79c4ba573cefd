// Screenshots of the detection page for review: both themes, both languages, 800 × 600 and
// 1050 × 860; the top of the page, the summary with groups of every detail kind (audio with
// the low-information warning, visual perception, semantic, plain size), the progress row of
// an audio run and of a visual perception run, the hover help of a mode card, one page per
// method with its own groups and settings panel (scripts/readme-screenshots.sh picks from
// those), and last a group card whose rows show frames of real clips (made with ffmpeg in the
// private home; with --thumbnails-only, only that one), and over real clips too the group
// actions ("Compare", "Not Duplicates" with the remembered decisions, "Undo" after a deletion)
// and the side-by-side comparison of a copy and its smaller re-encode (--choosing-only: only
// those). Meant to run under Xvfb (scripts/screenshots.sh) or offscreen; writes PNG files to the
// folder given.
//
//   results-screens OUTPUT_DIR [--thumbnails-only | --choosing-only]
#include "BenchHost.h"

#include "audio/AudioMatchDetail.h"
#include "audio/AudioMatchEngine.h"
#include "detection/DetectionState.h"
#include "gui/audio/AudioSettingsPanel.h"
#include "gui/results/CompareDialog.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/ModeCard.h"
#include "gui/results/NotDuplicatesBox.h"
#include "gui/results/ThumbnailLoader.h"
#include "gui/semantic/SemanticPanel.h"
#include "gui/shell/RootView.h"
#include "gui/shell/SectionCard.h"
#include "media/MediaFacts.h"
#include "perception/VisualMatchDetail.h"
#include "scan/ScanController.h"
#include "semantic/SemanticMatchDetail.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

using namespace vizeru;
using namespace vizeru::bench;
using namespace std::chrono_literals;

namespace {

// A qint64 constant makes each size product 64 bits wide; 2300 * MB is 2,411,724,800, which a
// 32-bit int cannot hold.
constexpr qint64 MB = 1024 * 1024;

// What the headers of a sample file would say.
void addFacts(DuplicateGroup& g, const VideoFile& file, int width, int height, int seconds, const char* codec,
              double fps, const char* audio = "aac")
{
    // The facts go into the group under the file's path, so a row finds them only if the group
    // lists a file with exactly that path.
    MediaFacts f;
    // Widened before the multiplication; 724 seconds become 724,000 ms.
    f.durationMs = qint64(seconds) * 1000;
    f.videoTrack = true;
    f.width = width;
    f.height = height;
    f.videoCodec = QLatin1String(codec);
    f.frameRate = fps;
    // A null audio argument stands for a file without sound: no track, an empty codec name and
    // zero channels. With a name given, the file counts as stereo.
    f.audioTrack = audio != nullptr;
    f.audioCodec = audio ? QLatin1String(audio) : QString();
    f.audioChannels = audio ? 2 : 0;
    g.facts.insert(file.path, f);
}

// A scan and the duplicate groups staged over it. The two reach the page by different ways: the
// scan through ScanController before the page is created, the groups through an update of its
// DetectionState once its first run has ended.
struct Sample
{
    ScanState scan;
    DuplicateGroupList groups;
};

// Builds the invented library in memory only; no file is created, so sizes, times and facts are
// all set here by hand. Returns eleven scanned files, nine of them spread over four groups, one
// group for each detail kind and one without details.
Sample sampleLibrary()
{
    const QString root = QStringLiteral("/home/mia/Videos");
    Sample s;
    s.scan.directory = root;
    // Appends the file to the scan and also returns it, so a caller can put the same entry into a
    // group. A call whose result is dropped adds a file that belongs to no group.
    auto file = [&](const QString& rel, qint64 size) {
        // The modification time is in microseconds, the unit clipLibrary gets from milliseconds
        // times 1000. It is the same for every file, so runs do not differ in it.
        VideoFile f = makeVideoFile(root + QLatin1Char('/') + rel, size, 1'700'000'000'000'000);
        s.scan.files.append(f);
        return f;
    };
    const VideoFile beach1 =
        file(QStringLiteral("Holiday 2023/Beach day at Praia da Marinha.mp4"), 1240 * MB);
    const VideoFile beach2 = file(QStringLiteral("Phone export/VID_20230812_171204.mp4"), 1180 * MB);
    const VideoFile beach3 =
        file(QStringLiteral("Backup/old laptop/Beach day (re-encoded, 720p).mkv"), 640 * MB);
    const VideoFile talk1 = file(QStringLiteral("Conference/keynote-full.mp4"), 2300 * MB);
    const VideoFile talk2 = file(QStringLiteral("Conference/keynote-trimmed-intro.mov"), 2100 * MB);
    const VideoFile cat1 = file(QStringLiteral("Pets/Cat chasing laser pointer.mp4"), 88 * MB);
    const VideoFile cat2 = file(QStringLiteral("Downloads/funny_cat_compilation_part2.webm"), 92 * MB);
    const VideoFile copy1 = file(QStringLiteral("Family/Grandma 90th birthday.mp4"), 512 * MB);
    const VideoFile copy2 = file(QStringLiteral("Family/Grandma 90th birthday (1).mp4"), 512 * MB);
    // These two stay outside the groups, so the scan holds more files than the duplicates found in
    // it.
    file(QStringLiteral("Family/Grandma 90th birthday - speech.mp4"), 77 * MB);
    file(QStringLiteral("Clips/sunset timelapse.mp4"), 301 * MB);

    DuplicateGroup audio;
    audio.files = {beach1, beach2, beach3};
    // A group of unequal files carries the size of its smallest one, here 640 MB out of 1240, 1180
    // and 640. The other groups built by hand here and in methodGroups follow the same rule.
    audio.fileSize = beach3.size;
    // Details are looked up by path, one entry for each file, so files of one group can differ:
    // the first two share the score 98.7 and the third has 86.2.
    audio.details = {{beach1.path, std::make_shared<AudioMatchDetail>(98.7, false)},
                     {beach2.path, std::make_shared<AudioMatchDetail>(98.7, false)},
                     {beach3.path, std::make_shared<AudioMatchDetail>(86.2, true)}};
    addFacts(audio, beach1, 1920, 1080, 724, "h264", 29.97);
    addFacts(audio, beach2, 1920, 1080, 724, "hevc", 30);
    addFacts(audio, beach3, 1280, 720, 723, "h264", 25);
    DuplicateGroup visual;
    visual.files = {talk1, talk2};
    visual.fileSize = talk2.size;
    visual.details = {{talk1.path, std::make_shared<VisualMatchDetail>(0.97, 0.83)},
                      {talk2.path, std::make_shared<VisualMatchDetail>(0.97, 0.83)}};
    addFacts(visual, talk1, 1920, 1080, 3492, "h264", 25);
    addFacts(visual, talk2, 1920, 1080, 3280, "h264", 25);
    DuplicateGroup semantic;
    semantic.files = {cat2, cat1};
    semantic.fileSize = cat1.size;
    semantic.details = {{cat1.path, std::make_shared<SemanticMatchDetail>(0.8567)},
                        {cat2.path, std::make_shared<SemanticMatchDetail>(0.8567)}};
    addFacts(semantic, cat1, 1920, 1080, 95, "h264", 60);
    addFacts(semantic, cat2, 1280, 720, 97, "vp9", 30, "opus");
    // This group gets no details on purpose: methodGroups takes a group without a known detail as
    // a find of the plain methods.
    DuplicateGroup plain;
    plain.files = {copy1, copy2};
    plain.fileSize = copy1.size;
    addFacts(plain, copy1, 1280, 720, 1830, "h264", 29.97);
    addFacts(plain, copy2, 1280, 720, 1830, "h264", 29.97);
    // The order matters to the screenshots: the "-groups-middle" picture is aimed at index 1, the
    // audio group.
    s.groups = {visual, audio, plain, semantic};
    return s;
}

// The groups each method would find in the sample library: equal sizes and equal bytes for the
// plain methods, the scored groups for the similarity methods (one more of each, so that the
// bars differ from card to card).
QList<std::pair<DuplicateMode, DuplicateGroupList>> methodGroups(const Sample& sample)
{
    // Sorts the sample groups by the type of detail stored for their first file; the checks run in
    // turn, so a group lands in exactly one list. One look is enough because the files of a sample
    // group all carry the same type of detail or none.
    DuplicateGroupList plain, audio, visual, semantic;
    for (const DuplicateGroup& g : sample.groups) {
        const QString first = g.files.first().path;
        if (detailAs<AudioMatchDetail>(g.details, first))
            audio.append(g);
        else if (detailAs<VisualMatchDetail>(g.details, first))
            visual.append(g);
        else if (detailAs<SemanticMatchDetail>(g.details, first))
            semantic.append(g);
        else
            plain.append(g);
    }
    const QString root = sample.scan.directory.value_or(QString()) + QLatin1Char('/');
    // Unlike the helper in sampleLibrary, this one does not add the file to the scan; the extra
    // groups exist only in the lists returned. The names are read as UTF-8 because one of them has
    // Chinese characters, which Latin-1 would garble.
    auto file = [&](const char* rel, qint64 size) {
        return makeVideoFile(root + QString::fromUtf8(rel), size, 1'700'000'000'000'000);
    };
    DuplicateGroup tapes;
    tapes.files = {file("Old camcorder/tape_03.avi", 350 * MB), file("Archive/tape_03 copy.avi", 350 * MB),
                   file("Desktop/tape_03 (2).avi", 350 * MB)};
    tapes.fileSize = 350 * MB;
    // addFacts changes only the facts of the group, never its file list, so the loop can run over
    // that list meanwhile.
    for (const VideoFile& f : tapes.files)
        addFacts(tapes, f, 720, 576, 3605, "mpeg4", 25, "mp3");
    plain.append(tapes);

    // The first file repeats the path, size and time of an ungrouped file of the sample scan, so
    // that one becomes part of a group here.
    DuplicateGroup sunset;
    sunset.files = {file("Clips/sunset timelapse.mp4", 301 * MB), file("Phone/海边日落 4K.mkv", 912 * MB)};
    sunset.fileSize = 301 * MB;
    sunset.details = {{sunset.files[0].path, std::make_shared<VisualMatchDetail>(0.88, 0.74)},
                      {sunset.files[1].path, std::make_shared<VisualMatchDetail>(0.88, 0.74)}};
    addFacts(sunset, sunset.files[0], 1920, 1080, 62, "h264", 30);
    addFacts(sunset, sunset.files[1], 3840, 2160, 62, "hevc", 30);
    visual.append(sunset);

    DuplicateGroup lecture;
    lecture.files = {file("Lectures/Linear Algebra 07.mkv", 734 * MB),
                     file("Lectures/Linear Algebra 07 (phone).mp4", 210 * MB)};
    lecture.fileSize = 210 * MB;
    lecture.details = {{lecture.files[0].path, std::make_shared<AudioMatchDetail>(93.4, false)},
                       {lecture.files[1].path, std::make_shared<AudioMatchDetail>(93.4, false)}};
    addFacts(lecture, lecture.files[0], 1920, 1080, 5410, "h264", 30);
    addFacts(lecture, lecture.files[1], 854, 480, 5409, "h264", 30);
    audio.append(lecture);

    DuplicateGroup dogs;
    dogs.files = {file("Pets/dog at the beach.mp4", 140 * MB),
                  file("Downloads/beach dog slow motion.mov", 260 * MB)};
    dogs.fileSize = 140 * MB;
    dogs.details = {{dogs.files[0].path, std::make_shared<SemanticMatchDetail>(0.9132)},
                    {dogs.files[1].path, std::make_shared<SemanticMatchDetail>(0.9132)}};
    addFacts(dogs, dogs.files[0], 1920, 1080, 41, "h264", 30);
    addFacts(dogs, dogs.files[1], 1920, 1080, 164, "hevc", 120);
    semantic.append(dogs);
    // The order is part of the contract: the Keep section of main takes the audio groups as
    // element 2. Both plain methods get the same list of two groups, the birthday copies and the
    // three tapes.
    return {{DuplicateMode::sizeMatch, plain},
            {DuplicateMode::hashMatch, plain},
            {DuplicateMode::audioMatch, audio},
            {DuplicateMode::videoTmkPdqf, visual},
            {DuplicateMode::clipMatch, semantic}};
}

// The semantic panel as it is once a model is installed, without asking the network.
void showInstalledModel(SemanticPanel& panel)
{
    // Lets a refresh already under way end first, for at most 30 seconds, so that its result does
    // not replace the staged one afterwards.
    BenchHost::waitFor([&] { return !panel.isRefreshing(); }, 30000);
    ModelPackage published;
    published.id = QStringLiteral("clip-vit-base-patch32");
    published.version = QStringLiteral("1.1.0");
    published.platform = QStringLiteral("linux");
    // The architecture is that of the machine running this, so the staged package fits the host
    // wherever the pictures are made.
    published.arch = hostArchitecture();
    published.sizeBytes = 190'054'400;
    // Takes id and version from the published package, so the two lists agree and there is no
    // newer version for the panel to point to.
    InstalledModelPackage installed;
    installed.id = published.id;
    installed.version = published.version;
    installed.entryPath = QStringLiteral("lib/clip-video-match.mjs");
    panel.showForReview({installed}, {published}, false, std::nullopt, std::nullopt);
}

// Three different short clips and a copy of the first, as a scan of real files: one group of
// four whose rows show their frames.
Sample clipLibrary(const QString& root)
{
    // Unlike sampleLibrary this writes real files, since frames can only come from something a
    // decoder can open. The finished group has five entries in a fixed order: the first clip, its
    // copy, the two other clips and the unreadable file. main picks files out of it by index.
    Sample s;
    s.scan.directory = root;
    QDir().mkpath(root);
    // Each source is a pattern that ffmpeg draws itself, so no footage is needed, and the three
    // look different enough to tell the rows apart. Three seconds at 25 frames a second give 75
    // frames a clip.
    const std::pair<const char*, const char*> sources[] = {
        {"Holiday 2023/Harbour at dusk.mp4", "mandelbrot=size=320x180:rate=25"},
        {"Phone export/VID_20230812_171204.mp4", "testsrc2=size=640x360:rate=25"},
        {"Backup/Colour bars (re-encoded).mkv", "smptehdbars=size=640x360:rate=25"},
    };
    DuplicateGroup group;
    for (const auto& [name, source] : sources) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).path());
        // The -y option stops ffmpeg from asking before it overwrites a file. The yuv420p format
        // keeps libx264 from choosing a 4:4:4 layout for a source drawn in RGB, which many
        // decoders do not read.
        runToolSync(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QString::fromLatin1(source), QStringLiteral("-t"), QStringLiteral("3"),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), path});
        // Size and time are read from disk, so this has to come after the encoder has finished.
        // Milliseconds times 1000 give the microseconds used for file times here.
        group.files.append(makeVideoFile(path, QFileInfo(path).size(),
                                         QFileInfo(path).lastModified().toMSecsSinceEpoch() * 1000));
    }
    const QString copy = root + QStringLiteral("/Harbour at dusk (1).mp4");
    QFile::copy(group.files.first().path, copy);
    // Inserted at index 1, right behind its original, which moves the other clips to 2 and 3. main
    // relies on this when it takes the first two files as one group and files 2 and 3 as another.
    group.files.insert(1, makeVideoFile(copy, QFileInfo(copy).size(),
                                        QFileInfo(copy).lastModified().toMSecsSinceEpoch() * 1000));
    // A file the decoder cannot read keeps the generic tile.
    const QString broken = root + QStringLiteral("/Downloads/broken download.mp4");
    QDir().mkpath(QFileInfo(broken).path());
    QFile file(broken);
    // Twelve bytes repeated 4000 times make a file of 48,000 bytes: it has a believable size but
    // no video in it.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("not a video ").repeated(4000));
    // Closing writes out what is still buffered; the size read from disk below would otherwise
    // fall short.
    file.close();
    group.files.append(makeVideoFile(broken, QFileInfo(broken).size(), 0));
    group.fileSize = group.files.first().size;
    // The scan and the group hold the same list, so every scanned file is also a row of the group.
    s.scan.files = group.files;
    s.groups = {group};
    return s;
}

// A clip and its smaller, lower-rate re-encode (frames of the same moments), each with the
// facts its headers give.
DuplicateGroup copyAndReencode(const QString& root, MediaFactsStore& media)
{
    // mkpath creates the missing parents as well, so this one call also makes the root folder,
    // where the first clip goes.
    QDir().mkpath(root + QStringLiteral("/Phone export"));
    const std::pair<const char*, const char*> sources[] = {
        {"Harbour at dusk.mp4", "scale=640:360"},
        {"Phone export/Harbour at dusk (shared).mp4", "scale=320:180"},
    };
    DuplicateGroup group;
    for (const auto& [name, scale] : sources) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        // Both files are encoded from the same generated source, drawn at 640x360 for 8 seconds
        // and scaled only afterwards. The picture at a given second is therefore the same in both,
        // and only size and quality differ. The smaller file is not made from the larger one.
        runToolSync(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("mandelbrot=size=640x360:rate=25"), QStringLiteral("-t"),
                     QStringLiteral("8"), QStringLiteral("-vf"), QString::fromLatin1(scale),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), path});
        const VideoFile f = makeVideoFile(path, QFileInfo(path).size(),
                                          QFileInfo(path).lastModified().toMSecsSinceEpoch() * 1000);
        // The facts are read from the finished file, not made up as in addFacts, so the encode
        // must be complete at this point.
        group.files.append(f);
        group.facts.insert(f.path, media.factsOf(f));
    }
    // The last file is the 320x180 one, so this is the size of the smaller encode.
    group.fileSize = group.files.last().size;
    return group;
}

// Writes PNG files into one folder, which must already exist, since saving a picture does not
// create folders. Each save waits for the interface to settle, takes the picture, then prints the
// path to stdout, or a message to stderr if writing failed, and the run goes on. It keeps only a
// reference to the host, which has to outlive it.
class Shooter
{
public:
    Shooter(BenchHost& host, const QString& out) : m_host(host), m_out(out) {}

    // Has the window paint itself and its children into a pixmap. This does not depend on what
    // covers the window on screen, but separate top-level windows, such as a popup, are not in the
    // picture.
    void save(const QString& name)
    {
        settle();
        const QString path = m_out + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!m_host.window()->grab().save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }
    // Paints one widget at its full size, including parts that are scrolled out of view, so a tall
    // panel comes out whole even in a small window.
    void saveWidget(QWidget* widget, const QString& name)
    {
        settle();
        const QString path = m_out + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!widget->grab().save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }
    // Copies the pixels of the screen where the window lies, so whatever is on top of it is in the
    // picture too; the hover help shots use this. The window has to be fully on the screen, which
    // is why main moves it to the origin first.
    void saveScreen(const QString& name)
    {
        settle();
        const QString path = m_out + QLatin1Char('/') + name + QStringLiteral(".png");
        QScreen* screen = m_host.window()->screen();
        const QRect area = m_host.window()->frameGeometry();
        if (!screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }
    // The condition is never true, so the wait lasts its full 150 ms and the event loop gets time
    // for pending layouts and repaints.
    static void settle()
    {
        BenchHost::waitFor([] { return false; }, 150);
    }

private:
    BenchHost& m_host;
    QString m_out;
};

// The page scrolls the cards with everything else: brings the summary (or, without one, the
// group cards' section) to the top of the window, the first cards under it.
void scrollToResults(DetectionPage* page)
{
    // Pending layouts have to be done first, as the scroll position is worked out from widget
    // positions.
    Shooter::settle();
    QWidget* content = page->scrollArea()->widget();
    QWidget* anchor = page->findChild<QLabel*>(QStringLiteral("summaryLabel"));
    if (!anchor || !anchor->isVisible())
        anchor = page->groupList();
    // Climbs from the label or list to the card around it, so that the card's frame and title come
    // into view too. It stops at the first SectionCard or at a direct child of the content, and so
    // needs an anchor that lies inside the content.
    while (anchor->parentWidget() != content && !qobject_cast<SectionCard*>(anchor))
        anchor = anchor->parentWidget();
    // The position is taken relative to the content, so the current scroll offset has no part in
    // it. Twelve pixels stay free above the card; the scroll bar clamps the value, so a card at y
    // = 5 gives -7 and ends at 0.
    page->scrollArea()->verticalScrollBar()->setValue(anchor->mapTo(content, QPoint(0, 0)).y() - 12);
    Shooter::settle();
}

} // namespace

// Runs the sections one after another on a single host. The thumbnail and choosing sections each
// push a page of their own and pop it; the rest share one page. Sections that change a setting or
// the mode put it back, because the next one builds on that state.
int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // The arguments are read from the application object, after Qt has taken out its own options
    // such as -platform, so the output folder is the first one left.
    if (qapp.arguments().size() < 2) {
        std::fprintf(stderr, "usage: results-screens OUTPUT_DIR\n");
        return 2;
    }
    const QString out = qapp.arguments().at(1);
    QDir().mkpath(out);
    BenchHost host;
    host.start(QSize(1050, 860));
    // The header's cache line fills in when the first measurement is in.
    BenchHost::waitFor([&] { return host.app().cacheMeter().figures().has_value(); }, 10000);
    // Puts the window in the screen's corner, so that the area saveScreen copies lies on the
    // screen.
    host.window()->move(0, 0);
    Shooter shoot(host, out);
    const bool thumbnailsOnly = qapp.arguments().contains(QStringLiteral("--thumbnails-only"));
    const bool choosingOnly = qapp.arguments().contains(QStringLiteral("--choosing-only"));

    // Frames of real clips in a group card.
    if (!choosingOnly) {
        const Sample clips = clipLibrary(host.home() + QStringLiteral("/Videos"));
        // The scan is set before the page exists, so the page starts out with these files.
        host.app().scan().setState(clips.scan);
        auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
        host.app().rootView()->push(page);
        // Waits for the page's own first run. An idle page alone proves nothing, as the run may
        // not have started yet; an elapsed time shows that one has ended. Groups staged before
        // that would be replaced by the result of the run.
        BenchHost::waitFor([&] { return !page->state().isDetecting && page->state().elapsed.has_value(); });
        // Groups and marks are replaced together, the marks being worked out from these same
        // groups, so no marked path belongs to a group that is gone.
        page->state().update([&](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>(clips.groups);
            s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(clips.groups));
        });
        host.window()->resize(1050, 860);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // Scrolls to the end of the page to bring the group card into view; the wait below looks
        // at visible rows only.
        bar->setValue(bar->maximum());
        BenchHost::waitFor(
            [&] {
                // The check for an empty list is needed because all_of is true for no rows, which
                // would end the wait before any row is there. A row is done when it has its frame
                // or its file has failed; without the second case the unreadable file would hold
                // the wait for the full 60 seconds.
                const QList<GroupFileRow*> rows = page->groupList()->visibleRows();
                return page->thumbnails() && !rows.isEmpty() &&
                       std::all_of(rows.begin(), rows.end(), [&](GroupFileRow* row) {
                           return row->hasFrame() || page->thumbnails()->hasFailed(row->file());
                       });
            },
            60000);
        shoot.saveWidget(page->groupList(), QStringLiteral("detection-light-en-thumbnails"));
        // The page is not used after this; the next section creates its own.
        host.app().rootView()->pop();
        Shooter::settle();
    }
    if (thumbnailsOnly)
        return 0;

    // Choosing what to keep over real clips: the group actions, a remembered "Not Duplicates"
    // decision listed under the Keep control, "Undo" after a deletion, and the comparison of a
    // copy with its smaller re-encode; light in English, dark in Chinese.
    {
        // The clips go into a subfolder because both helpers write into a folder called "Phone
        // export", and this keeps the two sets apart.
        const QString root = host.home() + QStringLiteral("/Choosing");
        MediaFactsStore media(host.app().cache(), host.app().tools());
        const DuplicateGroup pair = copyAndReencode(root, media);
        const Sample clips = clipLibrary(root + QStringLiteral("/More"));
        ScanState scan = clips.scan;
        // The scan from clipLibrary names only its subfolder as the directory; it is widened to
        // the common parent so that the added pair lies inside it too.
        scan.directory = root;
        scan.files += pair.files;
        host.app().scan().setState(scan);
        auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
        host.app().rootView()->push(page);
        BenchHost::waitFor([&] { return !page->state().isDetecting && page->state().elapsed.has_value(); });
        DuplicateGroup other = clips.groups.first();
        // Splits the five clips: files 0 and 1, the clip and its exact copy, make one group, and
        // files 2 and 3 make the group to be dismissed. The unreadable file is in neither.
        other.files = other.files.mid(0, 2);
        DuplicateGroup dismissed = clips.groups.first();
        dismissed.files = {clips.groups.first().files.at(2), clips.groups.first().files.at(3)};
        // A method that marks copies: the smaller re-encode is marked, the original kept.
        page->chooseMode(DuplicateMode::audioMatch);
        // The position in this list is used below: the pair is 0, which compareGroup opens, and
        // the group to dismiss is 2. Dismissing the last one leaves the index of the pair as it
        // was.
        page->state().update([&](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>(DuplicateGroupList{pair, other, dismissed});
        });
        // The update above sets no marks, so they are worked out here, after both the mode and the
        // groups are in place.
        page->resetSelection();
        page->dismissGroup(2);
        // Opens the list of remembered decisions, so that the group just dismissed can be seen in
        // the picture.
        page->notDuplicatesBox()->setListShown(true);
        // Two pairs rather than all four combinations, so each picture of this section is made
        // twice.
        for (const auto& [theme, locale] :
             {std::pair{ThemeMode::light, AppLocale::en}, std::pair{ThemeMode::dark, AppLocale::zh}}) {
            host.app().settings().change([&](AppSettings& s) {
                s.theme_mode = theme;
                s.locale = locale;
            });
            const QString tag = QStringLiteral("%1-%2").arg(themeModeName(theme), localeName(locale));
            host.window()->resize(1050, 860);
            Shooter::settle();
            // Climbs from the list to the card around it. If there is none the pointer ends as
            // null and the page stays where it is.
            QWidget* groupsCard = page->groupList();
            while (groupsCard && !qobject_cast<SectionCard*>(groupsCard))
                groupsCard = groupsCard->parentWidget();
            QWidget* content = page->scrollArea()->widget();
            if (groupsCard)
                page->scrollArea()->verticalScrollBar()->setValue(
                    groupsCard->mapTo(content, QPoint(0, 0)).y() - 12);
            // Waits again on each pass, as the new window size and scroll position can bring other
            // rows into view.
            BenchHost::waitFor(
                [&] {
                    const QList<GroupFileRow*> rows = page->groupList()->visibleRows();
                    return page->thumbnails() && !rows.isEmpty() &&
                           std::all_of(rows.begin(), rows.end(), [&](GroupFileRow* row) {
                               return row->hasFrame() || page->thumbnails()->hasFailed(row->file());
                           });
                },
                60000);
            // The message a deletion leaves, with its Undo, as it looks over the page.
            host.app().rootView()->showMessage(
                QCoreApplication::translate("vizeru::DetectionPage", "File moved to Trash"), 60000,
                QCoreApplication::translate("vizeru::DetectionPage", "Undo"), [] {});
            // The message is set to last 60 seconds, so it is still there after settling. Its text
            // is looked up inside the loop, after the change of language, and its Undo does
            // nothing because nothing was deleted.
            shoot.save(QStringLiteral("choosing-%1").arg(tag));
            // An empty message of 1 ms takes the place of the long one, which would otherwise
            // still lie over the page later on.
            host.app().rootView()->showMessage(QString(), 1);

            page->compareGroup(0);
            CompareDialog* view = page->compareDialog();
            view->resize(900, 860);
            // Two files with kMoments frames each have to be settled before the picture is taken;
            // the wait ends after 60 seconds at the latest.
            BenchHost::waitFor([view] { return view->framesSettled() == 2 * CompareDialog::kMoments; },
                               60000);
            shoot.saveWidget(view, QStringLiteral("compare-%1").arg(tag));
            // Closed on each pass, so that the next comparison is opened anew under the other
            // theme and language.
            view->close();
            Shooter::settle();
        }
        host.app().rootView()->pop();
        Shooter::settle();
        // This block also runs when no option is given; only here does --choosing-only end the
        // program.
        if (choosingOnly)
            return 0;
    }

    const Sample sample = sampleLibrary();
    host.app().scan().setState(sample.scan);

    auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
    host.app().rootView()->push(page);
    BenchHost::waitFor([&] { return !page->state().isDetecting && page->state().elapsed.has_value(); });
    // The groups every detail kind, as the similarity engines would publish them.
    page->chooseMode(DuplicateMode::audioMatch);
    // The files of this library do not exist, so no engine could find these groups; they are
    // written into the state. Choosing the mode comes first, so that whatever it does to the state
    // is over before the staged results go in.
    page->state().update([&](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(sample.groups);
        s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(sample.groups));
        // 83,456,789 microseconds, a run of about 1 minute 23 seconds.
        s.elapsed = 83'456'789us;
        s.completedKeys.insert(QStringLiteral("audioMatch"), true);
    });
    QScrollBar* pageBar = page->scrollArea()->verticalScrollBar();

    // Two themes, two languages and two window sizes with four pictures each make 32 files; the
    // two progress pictures for each theme and language add 8 more.
    for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
        for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
            host.app().settings().change([&](AppSettings& s) {
                s.theme_mode = theme;
                s.locale = locale;
            });
            const QString tag = QStringLiteral("%1-%2").arg(themeModeName(theme), localeName(locale));
            for (QSize size : {QSize(800, 600), QSize(1050, 860)}) {
                host.window()->resize(size);
                const QString name =
                    QStringLiteral("detection-%1-%2x%3").arg(tag).arg(size.width()).arg(size.height());
                // The pass before ended at the bottom of the page, so the position is set back
                // first.
                pageBar->setValue(0);
                shoot.save(name + QStringLiteral("-top"));
                // The page scrolls the cards: from the summary down to the last card.
                GroupListView* list = page->groupList();
                scrollToResults(page);
                shoot.save(name + QStringLiteral("-groups"));
                // Further down the list: the low-information warning and the semantic group.
                list->showGroup(list->groupCount() * 2 / 5);
                shoot.save(name + QStringLiteral("-groups-middle"));
                pageBar->setValue(pageBar->maximum());
                shoot.save(name + QStringLiteral("-groups-end"));
            }

            // A run in progress: the audio bar with its two phases, then visual perception.
            host.window()->resize(1050, 860);
            pageBar->setValue(0);
            // Keeps the staged groups and marks alive while the progress pictures show an empty
            // result. The update below puts new objects in their place instead of emptying them,
            // so they can be handed back unchanged.
            const SharedGroups shownGroups = page->state().groups;
            const SharedSelection shownMarks = page->state().deletionSelection;
            page->state().update([](DetectionState& s) {
                s.isDetecting = true;
                s.groups = std::make_shared<DuplicateGroupList>();
                s.deletionSelection = std::make_shared<PathSet>();
                s.mode = DuplicateMode::audioMatch;
                // Each phase is set as done and total. Fingerprints are complete at 120 of 120,
                // and 120 files make 120 * 119 / 2 = 7140 pairs to compare, of which 2210 are
                // done, about 31 percent.
                s.phase(kFingerprintPhase) = {120, 120};
                s.phase(kComparisonPhase) = {2210, 7140};
                // Cache hits and new extractions add up to the 120 files of the first phase, 84 +
                // 36.
                s.cacheHits = 84;
                s.newExtractions = 36;
            });
            shoot.save(QStringLiteral("detection-%1-progress-audio").arg(tag));
            // isDetecting stays true from the update before, so only what differs for the other
            // method is set. The mode is written straight into the state here, not through
            // chooseMode. 37 of 212 is about 17 percent.
            page->state().update([](DetectionState& s) {
                s.mode = DuplicateMode::videoTmkPdqf;
                s.processedCount = 37;
                s.totalCount = 212;
                s.indexAvailable = std::nullopt;
            });
            shoot.save(QStringLiteral("detection-%1-progress-visual").arg(tag));
            // Ends the staged run and puts the saved groups and marks back, so the next theme and
            // language start with the full page again.
            page->state().update([&](DetectionState& s) {
                s.isDetecting = false;
                s.mode = DuplicateMode::audioMatch;
                s.groups = shownGroups;
                s.deletionSelection = shownMarks;
            });
        }
    }

    // The audio settings panel in both themes and languages, with the size pre-filter on so
    // that every control shows, and one help text on hover in each language.
    auto* audioPanel = qobject_cast<AudioSettingsPanel*>(page->modeSettingsPanel(DuplicateMode::audioMatch));
    if (audioPanel) {
        host.window()->resize(1050, 860);
        pageBar->setValue(0);
        host.app().settings().change([](AppSettings& s) { s.audio_size_filter_enabled = true; });
        for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark})
            for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
                host.app().settings().change([&](AppSettings& s) {
                    s.theme_mode = theme;
                    s.locale = locale;
                });
                shoot.saveWidget(
                    audioPanel,
                    QStringLiteral("audio-panel-%1-%2").arg(themeModeName(theme), localeName(locale)));
            }
        // The help pictures are made in the light theme only, one for each language.
        for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
            host.app().settings().change([&](AppSettings& s) {
                s.theme_mode = ThemeMode::light;
                s.locale = locale;
            });
            Shooter::settle();
            QLabel* icon = audioPanel->helpIcon(AudioHelp::threshold);
            // A made-up enter event stands in for the mouse. It carries the same point three
            // times: within the icon, within the window and on the screen.
            QEnterEvent enterIcon(QPointF(5, 5), icon->mapTo(icon->window(), QPointF(5, 5)),
                                  icon->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(icon, &enterIcon);
            // The help may take a moment to appear, so the picture waits for it, for up to 2
            // seconds.
            BenchHost::waitFor([&] { return audioPanel->help(AudioHelp::threshold)->isShown(); }, 2000);
            shoot.saveScreen(QStringLiteral("audio-panel-help-light-%1").arg(localeName(locale)));
            // The counterpart of the enter event, so that the icon no longer counts as hovered
            // when the language changes.
            QEvent leaveIcon(QEvent::Leave);
            QCoreApplication::sendEvent(icon, &leaveIcon);
        }
        // Switched off again, so the panel pictures made later show the audio panel without the
        // pre-filter.
        host.app().settings().change([](AppSettings& s) { s.audio_size_filter_enabled = false; });
    }

    // The visual perception panel in both languages, with the group cards of a visual run.
    page->chooseMode(DuplicateMode::videoTmkPdqf);
    // Filters the sample down to its visual group, the two keynote files, and works out the marks
    // from that shorter list.
    page->state().update([&](DetectionState& s) {
        DuplicateGroupList visual;
        for (const DuplicateGroup& g : sample.groups)
            if (detailAs<VisualMatchDetail>(g.details, g.files.first().path))
                visual.append(g);
        s.groups = std::make_shared<DuplicateGroupList>(visual);
        s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(visual));
        s.elapsed = 12'345'678us;
        // Gives the page a cache size of 48 MB to show for this method; only the state is changed.
        s.cacheFigures.setFamily(CacheFamily::tmkPdqf, 48 * MB);
    });
    auto* panel = page->findChild<QWidget*>(QStringLiteral("visualPerceptionPanel"));
    for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
        host.app().settings().change([&](AppSettings& s) {
            s.theme_mode = ThemeMode::light;
            s.locale = locale;
        });
        host.window()->resize(1050, 860);
        // The resize and the new language move the panel, so the layout has to be done before
        // scrolling to it.
        Shooter::settle();
        page->scrollArea()->ensureWidgetVisible(panel, 0, 0);
        shoot.save(QStringLiteral("detection-light-%1-visual-panel").arg(localeName(locale)));
        scrollToResults(page);
        shoot.save(QStringLiteral("detection-light-%1-visual-groups").arg(localeName(locale)));
    }
    // Back to audio matching, the mode the page had before this section.
    page->chooseMode(DuplicateMode::audioMatch);

    // One page per method with the groups that method finds (the summary and the first cards),
    // and the settings panel of each similarity method on its own at the small window width.
    const QList<std::pair<DuplicateMode, DuplicateGroupList>> methods = methodGroups(sample);
    // Each theme and language gives five method pictures, 20 in all, and one picture for each mode
    // that has a settings panel. The window is resized once before each of the two inner loops
    // instead of for every method.
    for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
        for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
            host.app().settings().change([&](AppSettings& s) {
                s.theme_mode = theme;
                s.locale = locale;
            });
            const QString tag = QStringLiteral("%1-%2").arg(themeModeName(theme), localeName(locale));
            host.window()->resize(1050, 860);
            for (const auto& [mode, groups] : methods) {
                // The mode comes first, then the panel, then the groups, so that the staged
                // results are the last thing written before the picture.
                page->chooseMode(mode);
                if (mode == DuplicateMode::clipMatch)
                    showInstalledModel(
                        *qobject_cast<SemanticPanel*>(page->modeSettingsPanel(DuplicateMode::clipMatch)));
                page->state().update([&](DetectionState& s) {
                    s.groups = std::make_shared<DuplicateGroupList>(groups);
                    // The marks come from the method's own entry, not from
                    // defaultDeletionSelection, so each picture shows what that method would mark.
                    // The lookup is dereferenced directly, so every mode in the list must be
                    // registered.
                    s.deletionSelection =
                        std::make_shared<PathSet>(initialMarks(*page->app().methods().find(mode), groups));
                    s.elapsed = 4'321'987us;
                    s.completedKeys.insert(duplicateModeName(mode), true);
                });
                scrollToResults(page);
                shoot.save(QStringLiteral("method-%1-%2").arg(duplicateModeName(mode), tag));
            }
            host.window()->resize(800, 600);
            for (const auto& [mode, groups] : methods) {
                page->chooseMode(mode);
                if (mode == DuplicateMode::clipMatch)
                    showInstalledModel(
                        *qobject_cast<SemanticPanel*>(page->modeSettingsPanel(DuplicateMode::clipMatch)));
                // A mode without a settings panel returns null here and gets no picture.
                if (QWidget* modePanel = page->modeSettingsPanel(mode)) {
                    pageBar->setValue(0);
                    page->scrollArea()->ensureWidgetVisible(modePanel, 0, 0);
                    shoot.saveWidget(modePanel,
                                     QStringLiteral("panel-%1-%2").arg(duplicateModeName(mode), tag));
                }
            }
        }
    }
    page->chooseMode(DuplicateMode::audioMatch);

    // The Keep control over the audio groups: best quality, the folder "Backup" as a reference
    // folder (its copy wears the badge and is never marked), both languages and themes, at the
    // default and the smallest window.
    {
        const QString backup = sample.scan.directory.value_or(QString()) + QStringLiteral("/Backup");
        // The re-encoded beach clip lies in "Backup/old laptop", so this folder covers it. The
        // setting has to be in place before resetSelection, which works out the marks again.
        host.app().settings().change([&](AppSettings& s) { s.reference_folders = {backup}; });
        for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
            for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
                host.app().settings().change([&](AppSettings& s) {
                    s.theme_mode = theme;
                    s.locale = locale;
                });
                page->state().update([&](DetectionState& s) {
                    // Element 2 is the audio entry of methodGroups: the beach group and the
                    // lecture group. The page still holds the groups of another method from the
                    // section above.
                    s.groups = std::make_shared<DuplicateGroupList>(methods[2].second);
                });
                // Has to follow the settings and the groups, as it replaces the marks left from
                // the groups shown before.
                page->resetSelection();
                const QString tag = QStringLiteral("%1-%2").arg(themeModeName(theme), localeName(locale));
                for (QSize size : {QSize(1050, 860), QSize(800, 600)}) {
                    host.window()->resize(size);
                    Shooter::settle();
                    QWidget* groupsCard = page->groupList();
                    while (groupsCard && !qobject_cast<SectionCard*>(groupsCard))
                        groupsCard = groupsCard->parentWidget();
                    QWidget* content = page->scrollArea()->widget();
                    // Scrolls to the card around the list rather than to the summary as
                    // scrollToResults does, so the Keep control is in the picture.
                    if (groupsCard)
                        pageBar->setValue(groupsCard->mapTo(content, QPoint(0, 0)).y() - 12);
                    Shooter::settle();
                    shoot.save(QStringLiteral("keep-%1-%2x%3").arg(tag).arg(size.width()).arg(size.height()));
                }
            }
        }
        // Removes the reference folder again, so that the last picture is made without it.
        host.app().settings().change([](AppSettings& s) { s.reference_folders.clear(); });
    }

    // The long description of a method as hover help, over the page.
    host.app().settings().change([](AppSettings& s) {
        s.theme_mode = ThemeMode::light;
        s.locale = AppLocale::en;
    });
    host.window()->resize(1050, 860);
    // The card has to be in view, as this picture is taken from the screen.
    pageBar->setValue(0);
    Shooter::settle();
    ModeCard* card = page->modeCard(DuplicateMode::clipMatch);
    // The same made-up hover as for the help icon: one point in card, window and screen
    // coordinates. No leave event is needed, since this is the last picture.
    QEnterEvent enter(QPointF(10, 10), card->mapTo(card->window(), QPointF(10, 10)),
                      card->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(card, &enter);
    BenchHost::waitFor([card] { return card->help()->isShown(); }, 2000);
    shoot.saveScreen(QStringLiteral("detection-light-en-help"));
    return 0;
}
