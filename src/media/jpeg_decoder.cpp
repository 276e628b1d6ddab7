#include "media/jpeg_decoder.h"

#include "core/error.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include <jpeglib.h>

namespace vessa {
namespace {

// A damaged header can claim 65500 x 65500 pixels; refusing it beats an allocation failure far from the cause.
constexpr std::size_t kMaxPixels = 100'000'000;

struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail_decoding(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->pub.format_message(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void on_decoder_message(j_common_ptr cinfo, int msg_level) {
    // libjpeg only warns about a truncated or corrupt file and hands out a partly grey picture; refuse it.
    if (msg_level < 0) {
        fail_decoding(cinfo);
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DecompressDestroyer {
    void operator()(jpeg_decompress_struct* cinfo) const { jpeg_destroy_decompress(cinfo); }
};

std::string open_failure(const std::filesystem::path& path, int error_number) {
    return "Unable to open file \"" + path.string() + "\": " + std::strerror(error_number);
}

struct DecodeJob {
    jpeg_decompress_struct* cinfo;
    ErrorManager* errors;
    std::FILE* file;
    DecodedImage* image;
};

// Adobe writes CMYK inverted, which is what nearly every CMYK JPEG in the wild carries.
void cmyk_to_rgb_in_place(std::vector<std::uint8_t>& pixels, bool inverted) {
    const std::size_t count = pixels.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned c = pixels[4 * i];
        unsigned m = pixels[4 * i + 1];
        unsigned y = pixels[4 * i + 2];
        unsigned k = pixels[4 * i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixels[3 * i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        pixels[3 * i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixels[3 * i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
    pixels.resize(count * 3);
}

// longjmp lands here from inside libjpeg, so this frame holds no object whose destructor it could skip.
bool run_decoder(const DecodeJob* job) {
    if (setjmp(job->errors->jump) != 0) {
        return false;
    }
    jpeg_decompress_struct* cinfo = job->cinfo;
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);

    // libjpeg converts gray and YCbCr to RGB itself but has no CMYK to RGB conversion.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(cinfo);
    if (static_cast<std::size_t>(cinfo->output_width) * cinfo->output_height > kMaxPixels) {
        std::snprintf(job->errors->message, sizeof job->errors->message, "Picture too large: %u x %u pixels",
                      static_cast<unsigned>(cinfo->output_width), static_cast<unsigned>(cinfo->output_height));
        return false;
    }
    jpeg_start_decompress(cinfo);

    const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * cinfo->output_components;
    std::vector<std::uint8_t>& pixels = job->image->rgb;
    pixels.resize(stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    job->image->width = static_cast<int>(cinfo->output_width);
    job->image->height = static_cast<int>(cinfo->output_height);
    if (cmyk) {
        cmyk_to_rgb_in_place(pixels, cinfo->saw_Adobe_marker);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

namespace {

DecodedImage decode_stream(std::FILE* file) {
    ErrorManager errors{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = fail_decoding;
    errors.pub.emit_message = on_decoder_message;
    std::unique_ptr<jpeg_decompress_struct, DecompressDestroyer> guard(&cinfo);

    DecodedImage image;
    const DecodeJob job{&cinfo, &errors, file, &image};
    if (!run_decoder(&job)) {
        throw Error(errors.message);
    }
    return image;
}

} // namespace

DecodedImage decode_jpeg_file(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw Error(open_failure(path, errno));
    }
    // fopen accepts a folder, which libjpeg would then report as an empty file.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw Error(open_failure(path, EISDIR));
    }
    return decode_stream(file.get());
}

DecodedImage decode_jpeg_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw Error("Empty input file");
    }
    // A stream over the bytes lets the one decoding path serve files and pictures built into the program alike.
    std::unique_ptr<std::FILE, FileCloser> file(
        ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) {
        throw Error(std::string("Unable to read the picture: ") + std::strerror(errno));
    }
    return decode_stream(file.get());
}

DecodedImage load_picture_file(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (lower == ".jpg" || lower == ".jpeg") {
        return decode_jpeg_file(path);
    }
    throw Error("Unknown picture format \"" + extension + "\"");
}

} // namespace vessa
