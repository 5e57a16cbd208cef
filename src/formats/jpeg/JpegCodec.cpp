#include "formats/jpeg/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace vantile::jpegcodec {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
    Report* report;
};

static_assert(sizeof(Report::fatalText) >= JMSG_LENGTH_MAX);

// The text is formatted here, while libjpeg's parameters of the message are
// still in place.
extern "C" void OnFatal(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->code = cinfo->err->msg_code;
    cinfo->err->format_message(cinfo, manager->report->fatalText);
    std::longjmp(manager->jump, 1);
}

// Warnings (level -1) are kept as two flags; traces are discarded.
extern "C" void OnEmit(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return;
    Report* report = reinterpret_cast<ErrorManager*>(cinfo->err)->report;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        report->dataEndedEarly = true;
        break;
    case JWRN_HIT_MARKER:
        // The marker libjpeg puts where the data run out is no damage of its own.
        if (!report->dataEndedEarly)
            report->dataDamaged = true;
        break;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        report->dataDamaged = true;
        break;
    default: // an unknown JFIF revision, an Adobe transform, an ICC marker: not the pixels
        break;
    }
}
extern "C" void OnOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager* manager, Report* report) {
    jpeg_std_error(&manager->pub);
    manager->pub.error_exit = OnFatal;
    manager->pub.emit_message = OnEmit;
    manager->pub.output_message = OnOutput;
    manager->code = 0;
    report->fatalText[0] = '\0';
    report->dataEndedEarly = false;
    report->dataDamaged = false;
    manager->report = report;
}

// Reads one row into the sink's memory. Adobe's programs store inks inverted
// (0 for full ink) and say so with their marker.
void ReadRow(j_decompress_ptr cinfo, DecodeSink* sink, bool inks) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JSAMPROW row = sink->Row(sink->self, y);
    jpeg_read_scanlines(cinfo, &row, 1);
    if (inks && cinfo->saw_Adobe_marker)
        for (size_t i = 0; i < size_t{cinfo->output_width} * 4; ++i)
            row[i] = static_cast<JSAMPLE>(255 - row[i]);
    sink->Filled(sink->self, y);
}

// The profile goes in APP2 chunks after the header markers.
void WriteIccProfile(j_compress_ptr cinfo, const EncodeInput* input) {
    if (input->iccProfileSize > 0)
        jpeg_write_icc_profile(cinfo, input->iccProfile,
                               static_cast<unsigned int>(input->iccProfileSize));
}

bool HasInks(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// A fatal error inside a decoding that started reports a code of its own
// choosing; make sure it is never 0 (success).
int CodeOf(const ErrorManager& manager) {
    return manager.code > 0 ? manager.code : 1;
}

} // namespace

int ReadHeader(const uint8_t* data, size_t size, HeaderInfo* info, Report* report) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    InstallErrorManager(&errors, report);
    cinfo.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return CodeOf(errors);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    info->width = static_cast<int>(cinfo.image_width);
    info->height = static_cast<int>(cinfo.image_height);
    info->components = cinfo.num_components;
    info->grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    info->progressive = jpeg_has_multiple_scans(&cinfo) != 0;
    info->inks = HasInks(cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

int Decode(const uint8_t* data, size_t size, const DecodeOptions* options, DecodeSink* sink,
           Report* report) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    InstallErrorManager(&errors, report);
    cinfo.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return CodeOf(errors);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    long long bestUnpacked = 0, bestPacked = 0;
    if (!cinfo.arith_code) {
        bestUnpacked = 512LL * cinfo.max_h_samp_factor * cinfo.max_v_samp_factor;
        for (int c = 0; c < cinfo.num_components; ++c)
            bestPacked += cinfo.comp_info[c].h_samp_factor * cinfo.comp_info[c].v_samp_factor;
    }
    if (!sink->Accept(sink->self, static_cast<int>(cinfo.image_width),
                      static_cast<int>(cinfo.image_height), bestUnpacked, bestPacked)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    // Beyond this, a multi-scan file's coefficient buffers fail with libjpeg's
    // "no backing store" error instead of exhausting memory.
    if (options->maxMemory > 0)
        cinfo.mem->max_memory_to_use = options->maxMemory;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(options->scaleDenominator);
    cinfo.do_block_smoothing = options->smoothing ? TRUE : FALSE;
    const bool inks = HasInks(cinfo);
    if (inks) {
        // libjpeg makes no colours of inks (YCCK becomes CMYK), nor grey nor a palette.
        cinfo.out_color_space = JCS_CMYK;
    } else {
        if (options->grayscaleOutput)
            cinfo.out_color_space = JCS_GRAYSCALE;
        if (options->quantize || cinfo.out_color_space == JCS_GRAYSCALE) {
            cinfo.quantize_colors = TRUE;
            cinfo.desired_number_of_colors = 236;
        } else {
            cinfo.out_color_space = JCS_EXT_BGR; // the raster image's own byte order
        }
    }
    if (options->fast) {
        cinfo.dct_method = JDCT_IFAST;
        cinfo.two_pass_quantize = FALSE;
        cinfo.dither_mode = JDITHER_ORDERED;
    }
    cinfo.buffered_image = options->buffered && jpeg_has_multiple_scans(&cinfo) ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    const int colors = cinfo.quantize_colors ? cinfo.actual_number_of_colors : 0;
    if (!sink->Begin(sink->self, static_cast<int>(cinfo.output_width),
                     static_cast<int>(cinfo.output_height), cinfo.out_color_components, colors,
                     cinfo.quantize_colors ? cinfo.colormap : nullptr)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    if (cinfo.buffered_image) {
        // Every scan is shown in turn; the last pass leaves the final picture.
        while (!jpeg_input_complete(&cinfo)) {
            jpeg_start_output(&cinfo, cinfo.input_scan_number);
            while (cinfo.output_scanline < cinfo.output_height)
                ReadRow(&cinfo, sink, inks);
            jpeg_finish_output(&cinfo);
        }
    } else {
        while (cinfo.output_scanline < cinfo.output_height)
            ReadRow(&cinfo, sink, inks);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

int Encode(const EncodeInput* input, unsigned char** output, unsigned long* outputSize,
           Report* report) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    InstallErrorManager(&errors, report);
    cinfo.err = &errors.pub;
    *output = nullptr;
    *outputSize = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(*output);
        *output = nullptr;
        return CodeOf(errors);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, output, outputSize);
    cinfo.image_width = static_cast<JDIMENSION>(input->width);
    cinfo.image_height = static_cast<JDIMENSION>(input->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR; // red, green and blue from their places
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, input->quality, TRUE);
    if (input->dotsPerInch > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(input->dotsPerInch);
    }
    if (input->grayscale)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (input->progressive)
        jpeg_simple_progression(&cinfo);
    if (input->optimize)
        cinfo.optimize_coding = TRUE;
    if (!input->grayscale && (input->subsampling == 422 || input->subsampling == 444)) {
        cinfo.comp_info[0].h_samp_factor = input->subsampling == 422 ? 2 : 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    WriteIccProfile(&cinfo, input);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(input->rows[cinfo.next_scanline]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

} // namespace vantile::jpegcodec
