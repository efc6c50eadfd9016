// WebP reader over libwebp and its demultiplexer.
// Reads: lossy (VP8) and lossless (VP8L) files, simple or extended (VP8X), with or without
// alpha (24-bit pictures; transparency composited onto the picture's background colour, as the
// PNG reader does for a file without a background of its own); of an animation the first frame
// alone, at its own size (its place on the canvas and the canvas are not used).
// For a load that shows the picture: the EXIF chunk (its orientation) and the ICCP profile;
// decoded by libwebp's scaling straight at the size DecodeSizeFor asks for.
// Refuses: files libwebp's demultiplexer or decoder refuses ("Invalid file" or libwebp's status
// text), a second picture (Index), files larger than 1 GiB.

#include "readers/WEBP.h"

#include "PGExceptions.h"
#include "PGLang.h"
#include "PGShow.h"
#include "PGraphic.h"
#include "readers/ReaderProgress.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

constexpr int64_t LargestFile = int64_t(1) << 30;

[[noreturn]] void RaiseWEBP(const std::string& Text) {
    throw EPGWEBPFileFormatReader("WEBP: " + Text);
}

const char* StatusText(VP8StatusCode Status) {
    switch (Status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "Out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "Invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "Bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "Unsupported feature";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "Unexpected end of file";
    default:
        return "Decoding failed";
    }
}

// The whole file: libwebp decodes from memory.
std::vector<uint8_t> ReadWhole(TStream& Stream) {
    const int64_t Bytes = Stream.Size() - Stream.Position();
    if (Bytes > LargestFile) RaiseWEBP(PGLangStr(pgtInvalidSizeOf, "file"));
    std::vector<uint8_t> Data(static_cast<size_t>(std::max<int64_t>(Bytes, 0)));
    Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    return Data;
}

struct TDemuxDelete {
    void operator()(WebPDemuxer* D) const { WebPDemuxDelete(D); }
};

// The file taken apart: its first frame and its chunks.
class TWebPFile {
public:
    explicit TWebPFile(const std::vector<uint8_t>& Data) {
        const WebPData Whole{Data.data(), Data.size()};
        m_demux.reset(WebPDemux(&Whole));
        if (!m_demux) RaiseWEBP(PGLangStr(pgtNotAFile, "WebP"));
        if (!WebPDemuxGetFrame(m_demux.get(), 1, &m_frame)) RaiseWEBP("No frame");
    }
    ~TWebPFile() { WebPDemuxReleaseIterator(&m_frame); }
    TWebPFile(const TWebPFile&) = delete;
    TWebPFile& operator=(const TWebPFile&) = delete;

    const WebPIterator& Frame() const { return m_frame; }
    uint32_t FrameCount() const { return WebPDemuxGetI(m_demux.get(), WEBP_FF_FRAME_COUNT); }

    // The first chunk of FourCC, empty when there is none.
    std::vector<uint8_t> Chunk(const char* FourCC) const {
        WebPChunkIterator It;
        std::vector<uint8_t> Bytes;
        if (WebPDemuxGetChunk(m_demux.get(), FourCC, 1, &It)) {
            Bytes.assign(It.chunk.bytes, It.chunk.bytes + It.chunk.size);
            WebPDemuxReleaseChunkIterator(&It);
        }
        return Bytes;
    }

private:
    std::unique_ptr<WebPDemuxer, TDemuxDelete> m_demux;
    WebPIterator m_frame{};
};

struct TDecoderBuffer {
    WebPDecBuffer* buffer;
    ~TDecoderBuffer() { WebPFreeDecBuffer(buffer); }
};

} // namespace

bool TWEBPFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return std::memcmp(Header, "RIFF", 4) == 0 && std::memcmp(Header + 8, "WEBP", 4) == 0;
}

void TWEBPFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) RaiseWEBP(PGLangStr(pgtInvalid, "Index"));
    Graphic.SetGamma(Context.settings.defaultGamma);
    const std::vector<uint8_t> Data = ReadWhole(Context.stream);
    const TWebPFile File(Data);
    const WebPData& Bits = File.Frame().fragment;

    WebPDecoderConfig Config;
    if (!WebPInitDecoderConfig(&Config)) RaiseWEBP("Invalid library version");
    const VP8StatusCode Features = WebPGetFeatures(Bits.bytes, Bits.size, &Config.input);
    if (Features != VP8_STATUS_OK) RaiseWEBP(StatusText(Features));
    int32_t Width = Config.input.width, Height = Config.input.height;
    if (TPGPictureMetadata* Metadata = Context.metadata) {
        Metadata->exif = File.Chunk("EXIF");
        Metadata->iccProfile = File.Chunk("ICCP");
        Metadata->fullWidth = Width;
        Metadata->fullHeight = Height;
        const TPGSize Least = DecodeSizeFor(Context, Width, Height);
        if (Least.width < Width || Least.height < Height) {
            Config.options.use_scaling = 1;
            Config.options.scaled_width = Width = Least.width;
            Config.options.scaled_height = Height = Least.height;
        }
    }

    Graphic.SetSize(Width, Height, pgbc24);
    const bool Alpha = Config.input.has_alpha != 0;
    // Opaque pictures are written straight into the picture's rows, top row first.
    std::vector<uint8_t> Composited;
    TDecoderBuffer Owned{&Config.output};
    Config.output.is_external_memory = 1;
    if (Alpha) {
        Config.output.colorspace = MODE_BGRA;
        Composited.resize(size_t(Width) * 4 * size_t(Height));
        Config.output.u.RGBA.rgba = Composited.data();
        Config.output.u.RGBA.stride = 4 * Width;
        Config.output.u.RGBA.size = Composited.size();
    } else {
        Config.output.colorspace = MODE_BGR;
        Config.output.u.RGBA.rgba = Graphic.ScanLine(0);
        Config.output.u.RGBA.stride = -Graphic.BytesPerRow();
        Config.output.u.RGBA.size = size_t(Graphic.ImageSize());
    }
    {
        TReaderProgress Progress(Context);
        const VP8StatusCode Status = WebPDecode(Bits.bytes, Bits.size, &Config);
        if (Status != VP8_STATUS_OK) RaiseWEBP(StatusText(Status));
        Progress.Aborted(Height, Height);
    }
    if (!Alpha) return;
    const TColor Back = Graphic.BackGroundColorAsColor();
    const unsigned Under[3] = {GetBValue(Back), GetGValue(Back), GetRValue(Back)};
    for (int32_t Y = 0; Y < Height; ++Y) {
        const uint8_t* From = &Composited[size_t(Y) * 4 * size_t(Width)];
        uint8_t* To = Graphic.ScanLine(Y);
        for (int32_t X = 0; X < Width; ++X, From += 4, To += 3) {
            const unsigned A = From[3];
            for (int C = 0; C < 3; ++C)
                To[C] = static_cast<uint8_t>((From[C] * A + Under[C] * (255 - A) + 127) / 255);
        }
    }
}

void TWEBPFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) RaiseWEBP(PGLangStr(pgtInvalidValueFor, "Index"));
    const std::vector<uint8_t> Data = ReadWhole(Stream);
    const TWebPFile File(Data);
    WebPBitstreamFeatures Features;
    const VP8StatusCode Status =
        WebPGetFeatures(File.Frame().fragment.bytes, File.Frame().fragment.size, &Features);
    if (Status != VP8_STATUS_OK) RaiseWEBP(StatusText(Status));
    I.width = Features.width;
    I.height = Features.height;
    I.variant = Features.format == 2 ? "Lossless" : Features.format == 1 ? "Lossy" : "Mixed";
    if (Features.has_alpha) I.variant += ", Alpha";
    if (File.FrameCount() > 1) I.variant += ", Animated";
    I.colors = "16.7M";
    I.bitCount = Features.has_alpha ? 32 : 24;
    I.imageCount = 1;
}
