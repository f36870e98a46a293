#include "forms/Graphics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPalette>
#include <QSaveFile>
#include <QStringList>

#include "forms/QtPlatform.h"
#include "forms/QtText.h"

QImage ImageView(const TBitmap& bitmap) {
    if (bitmap.Width == 0 || bitmap.Height == 0) return QImage();
    return QImage(bitmap.Bits(), bitmap.Width, bitmap.Height, bitmap.BytesPerLine(),
                  QImage::Format_BGR888);
}

namespace {

QFont CanvasFont(const TCanvasFont& font) {
    QFont result;
    if (!font.Name.empty()) result.setFamily(ToQString(font.Name));
    result.setPixelSize(std::max(1, std::abs(font.Height)));
    return result;
}

}  // namespace

TColor ColorToRGB(TColor color) {
    if (!IsSystemColor(color)) return color;
    const QPalette palette = QGuiApplication::palette();
    QColor resolved;
    switch (color) {
        case clWindowText: resolved = palette.color(QPalette::WindowText); break;
        case clBtnFace: resolved = palette.color(QPalette::Button); break;
        default: resolved = palette.color(QPalette::Window); break;
    }
    return static_cast<TColor>(resolved.red()) | static_cast<TColor>(resolved.green()) << 8 |
           static_cast<TColor>(resolved.blue()) << 16;
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    const int left = std::max(X1, 0), right = std::min(X2, static_cast<int>(bitmap_.Width));
    const int top = std::max(Y1, 0), bottom = std::min(Y2, static_cast<int>(bitmap_.Height));
    if (left >= right || top >= bottom) return;

    const TColor penColor = ColorToRGB(Pen->Color), brushColor = ColorToRGB(Brush->Color);
    const std::uint8_t pen[3] = {BlueOf(penColor), GreenOf(penColor), RedOf(penColor)};
    const std::uint8_t brush[3] = {BlueOf(brushColor), GreenOf(brushColor), RedOf(brushColor)};

    // Rows are of two kinds: on the top and bottom edges all pen, elsewhere brush with the pen
    // at the left and right edges. Each kind is laid out once, then copied into its rows.
    std::vector<TRasterByte> edgeRow(3 * static_cast<std::size_t>(right - left));
    std::vector<TRasterByte> innerRow(edgeRow.size());
    for (int x = left; x < right; ++x) {
        const std::size_t at = 3 * static_cast<std::size_t>(x - left);
        std::copy_n(pen, 3, &edgeRow[at]);
        std::copy_n(x == X1 || x == X2 - 1 ? pen : brush, 3, &innerRow[at]);
    }
    for (int y = top; y < bottom; ++y) {
        const std::vector<TRasterByte>& pattern = y == Y1 || y == Y2 - 1 ? edgeRow : innerRow;
        std::copy(pattern.begin(), pattern.end(), bitmap_.ScanLine(y) + 3 * left);
    }
    bitmap_.Changed();
}

bool TBitmap::Resize(int width, int height) {
    if (width < 0 || height < 0)
        throw std::out_of_range("Bitmap size " + std::to_string(width) + " x " +
                                std::to_string(height) + " is negative");
    if (width == width_ && height == height_) return false;
    const long long bytesPerLine = (3LL * width + 3) / 4 * 4;
    if (bytesPerLine > std::numeric_limits<int>::max())
        throw std::out_of_range("Bitmap width " + std::to_string(width) + " is too large");
    // Zeroed by calloc: memory fresh from the system is zero already and is not written again,
    // so a raster costs neither time nor resident memory until it is drawn on. The old raster
    // goes first, so that the two are never held at once.
    const std::size_t size =
        static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    memory_.reset();
    pixels_ = nullptr;
    rowWritten_.reset();
    areas_.clear();
    opacity_.reset();
    width_ = height_ = bytesPerLine_ = 0;
    if (size > 0) {
        constexpr std::size_t kCacheLine = 64;
        memory_.reset(std::calloc(size + kCacheLine - 1, 1));
        if (!memory_) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(memory_.get());
        pixels_ = reinterpret_cast<TRasterByte*>((start + kCacheLine - 1) / kCacheLine * kCacheLine);
    }
    // A new raster is new in every row.
    rowWritten_ = std::make_unique<bool[]>(static_cast<std::size_t>(height));
    std::fill_n(rowWritten_.get(), height, true);
    width_ = width;
    height_ = height;
    bytesPerLine_ = static_cast<int>(bytesPerLine);
    return true;
}

void TBitmap::MakeOpaque() {
    const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    opacity_ = std::make_unique<TRasterByte[]>(size);
    std::fill_n(opacity_.get(), size, TRasterByte{255});
}

namespace {

// The rows flagged: the first and one past the last, or {0, 0} for none.
TBitmap::WrittenRows FlaggedRows(const bool* flagged, int height) {
    // A bool is one byte, 0 or 1, so the first and last rows set are found by byte searches.
    static_assert(sizeof(bool) == 1);
    if (height == 0) return {0, 0};  // no flags to search: a bitmap without rows has none
    const auto* const flags = reinterpret_cast<const unsigned char*>(flagged);
    const auto* const first = static_cast<const unsigned char*>(std::memchr(flags, 1, height));
    if (!first) return {0, 0};
    const auto* const last = static_cast<const unsigned char*>(
        memrchr(first, 1, static_cast<std::size_t>(flags + height - first)));
    return {static_cast<int>(first - flags), static_cast<int>(last - flags) + 1};
}

}  // namespace

void TBitmap::AreaWritten(int Left, int Top, int Right, int Bottom) {
    Left = std::max(Left, 0), Top = std::max(Top, 0);
    Right = std::min(Right, width_), Bottom = std::min(Bottom, height_);
    if (Left < Right && Top < Bottom) areas_.push_back({Left, Top, Right, Bottom});
}

TBitmap::WrittenRows TBitmap::PeekWrittenRows() const {
    WrittenRows rows = FlaggedRows(rowWritten_.get(), height_);
    for (const WrittenArea& area : areas_) {
        if (rows.Empty()) rows = {area.Top, area.Bottom};
        rows = {std::min(rows.Top, area.Top), std::max(rows.Bottom, area.Bottom)};
    }
    return rows;
}

TBitmap::WrittenRows TBitmap::TakeWrittenRows() {
    const WrittenRows rows = PeekWrittenRows();
    if (!rows.Empty()) std::fill(rowWritten_.get() + rows.Top, rowWritten_.get() + rows.Bottom, false);
    areas_.clear();
    return rows;
}

const std::vector<TBitmap::WrittenArea>& TBitmap::WrittenAreasAlone() const {
    static const std::vector<WrittenArea> none;
    return FlaggedRows(rowWritten_.get(), height_).Empty() ? areas_ : none;
}

// Texts made into images, and the sizes measured, for the fonts and colours they were made in.
struct TCanvas::TextMemory {
    // Enough for every text a picture carries over many renders; past it they are all made anew,
    // so that a stream of different texts cannot hold memory without end.
    static constexpr std::size_t kMostKept = 256;
    // Typeface, pixel height, colour, halo (-1 for none) and text.
    using Key = std::tuple<std::string, int, TColor, std::int64_t, std::string>;
    // Looked up for every text drawn: hashed, not ordered, so that a lookup compares the
    // strings of one key, not those of a path through the others.
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t hash = std::hash<std::string>()(std::get<4>(key));
            const auto mix = [&hash](std::size_t value) {
                hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
            };
            mix(std::hash<std::string>()(std::get<0>(key)));
            mix(static_cast<std::size_t>(std::get<1>(key)));
            mix(static_cast<std::size_t>(std::get<2>(key)));
            mix(static_cast<std::size_t>(std::get<3>(key)));
            return hash;
        }
    };
    struct Text {
        QImage image;   // premultiplied: the text's colours already weighed by their coverage
        QPoint corner;  // the image's top-left corner from the text's box
        // The image as the raster's bytes (blue, green, red), rows of 3 x its width: the ink
        // each byte takes and what it keeps of the byte under it, out of 255.
        std::vector<std::uint8_t> ink, keep;
    };
    std::unordered_map<Key, Text, KeyHash> texts;

    std::pair<std::string, int> measuredFont{"", 0};
    int height = 0;
    std::map<std::string, int> widths;

    // Forgets what was measured unless it was in `font`.
    void Measuring(const TCanvasFont& font) {
        const int pixels = std::max(1, std::abs(font.Height));
        if (font.Name == measuredFont.first && pixels == measuredFont.second && height > 0 &&
            widths.size() < kMostKept)
            return;
        widths.clear();
        measuredFont = {font.Name, pixels};
        height = QFontMetrics(CanvasFont(font)).height();
    }
};

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

TCanvas::~TCanvas() = default;

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
    if (Text.empty() || X >= bitmap_.Width || Y >= bitmap_.Height || bitmap_.Width == 0) return;
    if (!texts_) texts_ = std::make_unique<TextMemory>();
    const TColor colour = ColorToRGB(font_.Color);
    const std::int64_t halo = font_.Halo ? static_cast<std::int64_t>(ColorToRGB(*font_.Halo)) : -1;
    TextMemory::Key key{font_.Name, std::max(1, std::abs(font_.Height)), colour, halo, Text};
    auto found = texts_->texts.find(key);
    if (found == texts_->texts.end()) {
        if (texts_->texts.size() >= TextMemory::kMostKept) texts_->texts.clear();
        const QFont font = CanvasFont(font_);
        const auto qcolor = [](TColor rgb) { return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)); };
        QPainterPath path;
        path.addText(0, QFontMetrics(font).ascent(), font, ToQString(Text));
        // The halo's pen reaches 1.25 pixels beyond the outlines, smoothing a pixel more.
        const qreal reach = font_.Halo ? 2.5 : 1.0;
        const QRect box = path.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
        TextMemory::Text made{QImage(box.size(), QImage::Format_ARGB32_Premultiplied), box.topLeft(), {}, {}};
        made.image.fill(Qt::transparent);
        {
            QPainter painter(&made.image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-box.topLeft());
            if (font_.Halo)
                painter.strokePath(path, QPen(qcolor(static_cast<TColor>(halo)), 2.5, Qt::SolidLine, Qt::RoundCap,
                                              Qt::RoundJoin));
            painter.fillPath(path, qcolor(colour));
        }
        for (int y = 0; y < made.image.height(); ++y) {
            const auto* source = reinterpret_cast<const QRgb*>(made.image.constScanLine(y));
            for (int x = 0; x < made.image.width(); ++x) {
                const QRgb ink = source[x];
                made.ink.insert(made.ink.end(), {static_cast<std::uint8_t>(qBlue(ink)),
                                                 static_cast<std::uint8_t>(qGreen(ink)),
                                                 static_cast<std::uint8_t>(qRed(ink))});
                made.keep.insert(made.keep.end(), 3, static_cast<std::uint8_t>(255 - qAlpha(ink)));
            }
        }
        found = texts_->texts.emplace(std::move(key), std::move(made)).first;
    }
    const TextMemory::Text& text = found->second;
    // Laid over the pixels: each byte keeps what the text's coverage leaves of it, rounded,
    // (v + 1 + v / 256) / 256 being v / 255 for every v a byte times a byte (plus 127) gives.
    // Where nothing covers it, the byte stays as it is. Byte by byte, so that it is vectorised.
    const int left = X + text.corner.x(), top = Y + text.corner.y();
    const int fromX = std::max(0, -left), toX = std::min(text.image.width(), bitmap_.Width - left);
    const int fromY = std::max(0, -top), toY = std::min(text.image.height(), bitmap_.Height - top);
    if (fromX >= toX || fromY >= toY) return;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(text.image.width());
    for (int y = fromY; y < toY; ++y) {
        const std::uint8_t* ink = text.ink.data() + y * rowBytes;
        const std::uint8_t* keep = text.keep.data() + y * rowBytes;
        auto* row = reinterpret_cast<std::uint8_t*>(bitmap_.AreaLine(top + y) + 3 * left);
        for (int i = 3 * fromX; i < 3 * toX; ++i) {
            const unsigned v = row[i] * unsigned{keep[i]} + 127;
            row[i] = static_cast<std::uint8_t>(ink[i] + ((v + 1 + (v >> 8)) >> 8));
        }
    }
    // The area written is told, and the next repaint shows it.
    bitmap_.AreaWritten(left + fromX, top + fromY, left + toX, top + toY);
    bitmap_.Changed();
}

int TCanvas::TextWidth(const std::string& Text) const {
    if (!texts_) texts_ = std::make_unique<TextMemory>();
    texts_->Measuring(font_);
    const auto [entry, made] = texts_->widths.try_emplace(Text, 0);
    if (made) entry->second = QFontMetrics(CanvasFont(font_)).horizontalAdvance(ToQString(Text));
    return entry->second;
}

int TCanvas::TextHeight(const std::string&) const {
    if (!texts_) texts_ = std::make_unique<TextMemory>();
    texts_->Measuring(font_);
    return texts_->height;
}

void TBitmap::ThrowRowOutOfRange(int y) const {
    throw std::out_of_range("Scan line " + std::to_string(y) + " is outside the bitmap's " +
                            std::to_string(height_) + " rows");
}

namespace {

// The formats pictures are saved in, by the file name suffixes that ask for them. The first is
// the one a name without a suffix gets.
struct SavedFormat {
    const char* suffix;
    const char* format;
};
constexpr SavedFormat kSavedFormats[] = {
    {"png", "png"}, {"jpg", "jpg"}, {"jpeg", "jpg"}, {"bmp", "bmp"}, {"ppm", "ppm"}};

// The format a file name's suffix asks for; null for none.
const char* FormatOfSuffix(const QString& suffix) {
    const QString lower = suffix.toLower();
    for (const SavedFormat& saved : kSavedFormats)
        if (lower == saved.suffix) return saved.format;
    return nullptr;
}

// ".png, .jpg, .jpeg, .bmp or .ppm", for a message.
std::string SuffixesInWords() {
    std::string words;
    const std::size_t count = std::size(kSavedFormats);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) words += i + 1 == count ? " or " : ", ";
        words += std::string(".") + kSavedFormats[i].suffix;
    }
    return words;
}

// What a file that is neither a regular file nor a folder is, for a message.
const char* KindOfSpecialFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Gives the new file, still under its temporary name, the owner, group and mode of the one it
// replaces. Only the superuser may give a file away, but a member of the file's group may give
// it that group; where neither is allowed the new file stays the process's own. The mode comes
// last, since a change of owner takes the set-user-ID and set-group-ID bits off.
void KeepOwnerAndMode(int descriptor, const struct stat& replaced) {
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        // Neither is allowed: the new file stays the process's own.
    }
    fchmod(descriptor, replaced.st_mode & 07777);
}

// Why the last system call failed, as the system says it.
QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes all of `bytes` into `file`. A write may take fewer bytes than it is given, as one that
// fills the disk does; the next one then fails and the file tells why.
bool WriteAll(QSaveFile& file, const QByteArray& bytes) {
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// The picture as a file of `format` holds it: with its transparent pixels where the format
// keeps transparency (PNG), else with their colours as the screen shows them.
QImage SavedImage(const TBitmap& bitmap, const char* format) {
    if (!bitmap.HasTransparency() || std::strcmp(format, "png") != 0) return ImageView(bitmap);
    QImage image = ImageView(bitmap).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        const TRasterByte* opacity = bitmap.OpacityLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (opacity[x] == 0) pixels[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

}  // namespace

QString SavedPictureFilter() {
    QStringList patterns;
    for (const SavedFormat& saved : kSavedFormats) patterns << QString("*.") + saved.suffix;
    return "Images (" + patterns.join(' ') + ")";
}

void TPicture::SaveToFile(const std::string& FileName) const {
    QString path = ToQString(FileName);
    const QFileInfo given(path);
    const char* format = kSavedFormats[0].format;
    // A folder's name is left to the writing below to refuse.
    if (!given.fileName().isEmpty() && !given.isDir()) {
        // A name ending in a dot has the dot the suffix needs.
        if (given.suffix().isEmpty())
            path += QString(path.endsWith('.') ? "" : ".") + kSavedFormats[0].suffix;
        else if (!(format = FormatOfSuffix(given.suffix())))
            throw std::runtime_error("Cannot save the picture to \"" + FileName + "\": \"." +
                                     FromQString(given.suffix()) +
                                     "\" names no format pictures are saved in; the name may end "
                                     "in " + SuffixesInWords());
    }
    const std::string name = FromQString(path);
    const auto failed = [&](const QString& reason) {
        return std::runtime_error("Cannot save the picture to \"" + name + "\": " + FromQString(reason));
    };

    // Replacing a FIFO, a device or a socket with a picture would break what uses it; writing
    // into one would feed it a picture. Either way it is not what saving means.
    struct stat replaced = {};
    const bool replacing = stat(name.c_str(), &replaced) == 0;
    if (replacing && !S_ISREG(replaced.st_mode) && !S_ISDIR(replaced.st_mode))
        throw failed(QString("it is %1, not a regular file, and was left as it is")
                         .arg(KindOfSpecialFile(replaced.st_mode)));
    // QSaveFile refuses a file it may not write to with a message of its own; the system's
    // says why (no permission, a read-only file system).
    if (replacing && S_ISREG(replaced.st_mode) && access(name.c_str(), W_OK) != 0)
        throw failed(SystemReason());

    // The picture is encoded in memory first: an image writer that meets a failing write says
    // only that it failed, while the file's own write, flush and rename say why.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(SavedImage(*Bitmap, format))) throw failed(writer.errorString());

    // QSaveFile writes beside the target and renames only on commit, so a failure at any step
    // (no folder, no permission, a full disk) leaves no partial file behind. A file with several
    // hard links is replaced the same way: the name saved to gets the new picture, whole or not
    // at all, and the other names keep the old one. Writing into the linked file instead would
    // reach every name, but a failure half-way would leave a broken picture under all of them.
    // Unbuffered, each write below reaches the file at once and fails with its own reason.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !WriteAll(file, encoded)) {
        reason = file.errorString();
    } else if (fsync(file.handle()) != 0) {
        // The disk may refuse the data only now; commit() would not say so.
        reason = SystemReason();
    } else {
        if (replacing) KeepOwnerAndMode(file.handle(), replaced);
        if (!file.commit()) reason = file.errorString();
    }
    if (!reason.isEmpty()) throw failed(reason);
}

void TPicture::CopyToClipboard() const {
    // A copy: the clipboard keeps the picture as it is now, whatever is drawn later.
    QGuiApplication::clipboard()->setImage(ImageView(*Bitmap).convertToFormat(QImage::Format_RGB32));
}
