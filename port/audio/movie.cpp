#include "audio/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "audio/audio.h"
#include "engine/datafile.h"

namespace {

constexpr int kIoBufferSize = 32 * 1024;
constexpr int64_t kTicksPerSecond = 10'000'000;  // time stamps in 100-ns units
constexpr AVRational kTickBase = {1, 10'000'000};
// The one demuxer a movie may use, and the decoders it may ask for.
constexpr const char* kDemuxer = "mp4";
constexpr AVCodecID kVideoCodec = AV_CODEC_ID_H264;
constexpr AVCodecID kAudioCodec = AV_CODEC_ID_AAC;
constexpr const char* kDecoders = "h264,aac";

// The file's bytes, shared by both readers.
using Bytes = std::vector<uint8_t>;

// One demuxer with the decoder of its first stream of one kind, reading the
// shared bytes through its own position.
struct Reader {
  std::shared_ptr<const Bytes> bytes;
  int64_t pos = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{0, 1};
  bool draining = false;  // the demuxer is done; the decoder gives back what it holds

  ~Reader() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);  // does not free the custom I/O context
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

int readBytes(void* opaque, uint8_t* buf, int size) {
  Reader& r = *static_cast<Reader*>(opaque);
  const int64_t total = static_cast<int64_t>(r.bytes->size());
  const int64_t n = std::min<int64_t>(size, total - r.pos);
  if (n <= 0) return AVERROR_EOF;
  std::copy_n(r.bytes->data() + r.pos, n, buf);
  r.pos += n;
  return static_cast<int>(n);
}

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
  Reader& r = *static_cast<Reader*>(opaque);
  const int64_t total = static_cast<int64_t>(r.bytes->size());
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return total;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = r.pos; break;
    case SEEK_END: base = total; break;
    default: return AVERROR(EINVAL);
  }
  if (offset > total - base || offset < -base) return AVERROR(EINVAL);
  r.pos = base + offset;
  return r.pos;
}

// A movie names no other file: references out of it are refused.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Opens the demuxer over the bytes and the decoder of the first stream of
// `kind`. Null when the stream is absent (`missing` set) or anything fails.
std::unique_ptr<Reader> openReader(const std::shared_ptr<const Bytes>& bytes, AVMediaType kind, AVCodecID allowed,
                                   bool& missing) {
  missing = false;
  auto r = std::make_unique<Reader>();
  r->bytes = bytes;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return nullptr;
  r->io = avio_alloc_context(buffer, kIoBufferSize, 0, r.get(), readBytes, nullptr, seekBytes);
  if (!r->io) {
    av_free(buffer);
    return nullptr;
  }
  r->format = avformat_alloc_context();
  if (!r->format) return nullptr;
  r->format->pb = r->io;
  r->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  r->format->io_open = refuseOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", kDecoders, 0);
  const int opened = avformat_open_input(&r->format, nullptr, av_find_input_format(kDemuxer), &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;  // avformat_open_input freed the context

  for (unsigned i = 0; i < r->format->nb_streams; ++i) {
    AVStream* s = r->format->streams[i];
    if (r->stream < 0 && s->codecpar->codec_type == kind) {
      r->stream = static_cast<int>(i);
    } else {
      s->discard = AVDISCARD_ALL;
    }
  }
  if (r->stream < 0) {
    missing = true;
    return nullptr;
  }
  AVStream* s = r->format->streams[r->stream];
  r->timeBase = s->time_base;
  if (s->codecpar->codec_id != allowed) return nullptr;
  const AVCodec* decoder = avcodec_find_decoder(allowed);
  if (!decoder) return nullptr;
  r->codec = avcodec_alloc_context3(decoder);
  if (!r->codec || avcodec_parameters_to_context(r->codec, s->codecpar) < 0) return nullptr;
  r->codec->pkt_timebase = s->time_base;
  r->codec->thread_count = 1;  // one picture decodes well within a frame
  av_dict_set(&options, "codec_whitelist", kDecoders, 0);
  const int ready = avcodec_open2(r->codec, decoder, &options);
  av_dict_free(&options);
  if (ready < 0) return nullptr;
  r->packet = av_packet_alloc();
  r->frame = av_frame_alloc();
  if (!r->packet || !r->frame) return nullptr;
  return r;
}

// Decodes the reader's next frame into r.frame. False at the end of the
// stream or on an error, which ends the stream the same way.
bool nextFrame(Reader& r) {
  for (;;) {
    const int got = avcodec_receive_frame(r.codec, r.frame);
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN) || r.draining) return false;
    if (av_read_frame(r.format, r.packet) < 0) {
      r.draining = true;
      avcodec_send_packet(r.codec, nullptr);
      continue;
    }
    int sent = 0;
    if (r.packet->stream_index == r.stream) sent = avcodec_send_packet(r.codec, r.packet);
    av_packet_unref(r.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
  }
}

int64_t toTicks(int64_t value, AVRational base) {
  if (value == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(value, base, kTickBase);
}

}  // namespace

struct Movie::Impl {
  std::unique_ptr<Reader> videoReader;
  std::unique_ptr<Reader> audioReader;  // null for a silent movie
  SwsContext* scaler = nullptr;
  AVFrame* rgba = nullptr;  // the converter's own padded picture
  SwrContext* resampler = nullptr;
  std::vector<int16_t> pcm;  // one converted block of sound
  int32_t sampleRate = 0;
  int32_t channels = 0;  // 0 without sound
  int32_t sampleFormat = -1;  // what the decoder hands over
  bool rateChecked = false;
  bool videoEnded = false;
  bool audioDone = true;
  bool heldSample = false;  // videoReader->frame is the next picture, not yet due
  int64_t heldTime = 0;     // its time stamp in 100-ns units

  ~Impl() {
    av_frame_free(&rgba);
    sws_freeContext(scaler);
    swr_free(&resampler);
  }
};

int Movie_SnapRate(int reported, int64_t frames, int64_t duration) {
  if (frames < 1 || duration <= 0) return reported;
  const double truth = double(frames) * double(kTicksPerSecond) / double(duration);
  static constexpr int kCommon[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  int best = reported;
  double bestGap = std::fabs(truth - reported);
  for (int rate : kCommon) {
    const double gap = std::fabs(truth - rate);
    if (gap < bestGap) {
      best = rate;
      bestGap = gap;
    }
  }
  return best;
}

namespace {

// Sound output: interleaved signed 16-bit at the track's own rate and
// channel count. False when the converter cannot be set up.
bool openResampler(Movie::Impl& m) {
  AVCodecContext* c = m.audioReader->codec;
  AVChannelLayout in{};
  if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, c->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&in, &c->ch_layout) < 0) {
    return false;
  }
  AVChannelLayout out{};
  av_channel_layout_default(&out, c->ch_layout.nb_channels);
  const int set = swr_alloc_set_opts2(&m.resampler, &out, AV_SAMPLE_FMT_S16, c->sample_rate, &in, c->sample_fmt,
                                      c->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  m.sampleFormat = c->sample_fmt;
  return set >= 0 && swr_init(m.resampler) >= 0;
}

// Reads the sound track until half a second is queued ahead of the mixer.
void feedSound(Movie::Impl& m) {
  while (!m.audioDone && Audio_PcmQueued() < m.sampleRate / 2) {
    Reader& r = *m.audioReader;
    if (!nextFrame(r)) {
      m.audioDone = true;
      break;
    }
    // A block whose layout differs from the one the converter was set up
    // for would be read past its planes: it is left out. (A block at another
    // rate converts as it is; the rate check below catches that.)
    if (r.frame->ch_layout.nb_channels != m.channels || r.frame->format != m.sampleFormat) {
      av_frame_unref(r.frame);
      continue;
    }
    const int frames = r.frame->nb_samples;
    m.pcm.resize(static_cast<size_t>(std::max(frames, 0)) * m.channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(m.pcm.data());
    const int converted = frames > 0 ? swr_convert(m.resampler, &out, frames,
                                                   const_cast<const uint8_t**>(r.frame->extended_data), frames)
                                     : 0;
    const int64_t duration = toTicks(r.frame->pkt_duration, r.timeBase);
    av_frame_unref(r.frame);
    if (converted < 0) {
      m.audioDone = true;
      break;
    }
    if (!m.rateChecked && converted > 0 && duration > 0 && duration != AV_NOPTS_VALUE) {
      m.rateChecked = true;
      const int snapped = Movie_SnapRate(m.sampleRate, converted, duration);
      if (snapped != m.sampleRate) {
        m.sampleRate = snapped;
        Audio_PcmBegin(m.sampleRate, m.channels);
      }
    }
    Audio_PcmPush(m.pcm.data(), converted);
  }
}

// A picture of the opened size goes into `pixels` as RGBA; one of any other
// size is skipped. The converter writes into its own padded picture (its
// vector code may run past the last pixel of a row), then the rows are
// copied out.
bool convertPicture(Movie& movie, Movie::Impl& m) {
  const AVFrame* f = m.videoReader->frame;
  if (f->width != movie.width || f->height != movie.height) return false;
  m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), movie.width,
                                  movie.height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!m.scaler) return false;
  if (!m.rgba) {
    m.rgba = av_frame_alloc();
    if (!m.rgba) return false;
    m.rgba->format = AV_PIX_FMT_RGBA;
    m.rgba->width = movie.width;
    m.rgba->height = movie.height;
    if (av_frame_get_buffer(m.rgba, 64) < 0) {
      av_frame_free(&m.rgba);
      return false;
    }
  }
  if (sws_scale(m.scaler, f->data, f->linesize, 0, movie.height, m.rgba->data, m.rgba->linesize) != movie.height)
    return false;
  const size_t row = static_cast<size_t>(movie.width) * 4;
  movie.pixels.resize(row * movie.height);
  for (int y = 0; y < movie.height; ++y)
    std::copy_n(m.rgba->data[0] + static_cast<ptrdiff_t>(y) * m.rgba->linesize[0], row, movie.pixels.data() + row * y);
  return true;
}

}  // namespace

Movie::Movie() = default;

Movie::~Movie() { close(); }

bool Movie::open(const std::string& path) {
  close();
  clock = 0.0;
  // A broken file is an ordinary failure here; the libraries stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMovieMaxBytes) return false;
  auto bytes = std::make_shared<Bytes>();
  if (!Data_ReadAll(path, *bytes) || bytes->size() != size) return false;

  auto m = std::make_unique<Impl>();
  bool missing = false;
  m->videoReader = openReader(bytes, AVMEDIA_TYPE_VIDEO, kVideoCodec, missing);
  if (!m->videoReader) return false;
  const AVCodecContext* v = m->videoReader->codec;
  if (v->width < 1 || v->height < 1 || v->width > 8192 || v->height > 8192) return false;

  m->audioReader = openReader(bytes, AVMEDIA_TYPE_AUDIO, kAudioCodec, missing);
  if (!m->audioReader && !missing) return false;
  if (m->audioReader) {
    const AVCodecContext* a = m->audioReader->codec;
    if (a->sample_rate < 1 || a->ch_layout.nb_channels < 1) {
      m->audioReader.reset();  // silent
    } else {
      m->sampleRate = a->sample_rate;
      m->channels = a->ch_layout.nb_channels;
      if (!openResampler(*m)) return false;
    }
  }
  width = v->width;
  height = v->height;
  if (m->audioReader) {
    m->audioDone = false;
    Audio_PcmBegin(m->sampleRate, m->channels);
  }
  impl = std::move(m);
  return true;
}

bool Movie::update(double seconds) {
  if (!impl) return false;
  Impl& m = *impl;
  feedSound(m);

  const bool soundClock = m.channels > 0 && (!m.audioDone || Audio_PcmQueued() > 1);
  clock = soundClock ? Audio_PcmPosition() : std::max(seconds, clock);
  const int64_t target = static_cast<int64_t>(clock * double(kTicksPerSecond));

  while (!m.videoEnded) {
    Reader& r = *m.videoReader;
    if (!m.heldSample) {
      if (!nextFrame(r)) {
        m.videoEnded = true;
        break;
      }
      m.heldSample = true;
      const int64_t stamp = toTicks(r.frame->best_effort_timestamp, r.timeBase);
      m.heldTime = stamp == AV_NOPTS_VALUE ? m.heldTime : stamp;
    }
    if (target < m.heldTime) return true;
    if (convertPicture(*this, m)) ++frameCount;
    av_frame_unref(r.frame);
    m.heldSample = false;
  }
  return soundClock;
}

void Movie::close() {
  if (impl && impl->channels > 0) Audio_PcmEnd();
  impl.reset();
  pixels.clear();
  width = 0;
  height = 0;
  frameCount = 0;
}
