# SPDX-License-Identifier: MIT
# The recordings bench/wholerun times: a noisy sweep from 100 to 4000 Hz of
# N frames at 48 kHz, as
#   wav:   i16.wav (16-bit mono) and f32.wav (32-bit float stereo, the
#          second channel -0.5 times the first), written here;
#   aiff:  i16.aiff and i16.flac, libsndfile's of the same 16-bit samples;
#   npy:   i16.npy, f32.npy, the first channel at full scale 1 as the
#          program reads it;
#   text:  i16.txt, f32.txt, time k / rate and that sample, written so that
#          they read back exactly.
#   python3 bench/peers/soundgen.py N wav|aiff|npy|text...
import struct
import sys
import numpy as np

n, what, rate = int(sys.argv[1]), sys.argv[2:], 48000
k = np.arange(n, dtype=np.float64)
x = 0.8 * np.sin(2 * np.pi * np.cumsum(100 + 3900 * k / n) / rate)
x = np.clip(x + 0.1 * np.random.default_rng(5).standard_normal(n), -1, 1)
s16 = np.round(x * 32767).astype('<i2')
st = np.empty((n, 2), dtype='<f4')
st[:, 0], st[:, 1] = x, -0.5 * x


def wav(name, tag, chans, bits, data):
    c = bits // 8
    fmt = struct.pack('<HHIIHH', tag, chans, rate, rate * chans * c, chans * c, bits)
    with open(name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE' + b'fmt '
                + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data)


def text(name, a):
    t = k / rate
    with open(name, 'w') as f:
        for j in range(0, n, 100000):
            rows = zip(t[j:j + 100000].tolist(), a[j:j + 100000].tolist())
            f.write(''.join('%r %r\n' % r for r in rows))


if 'wav' in what:
    wav('i16.wav', 1, 1, 16, s16.tobytes())
    wav('f32.wav', 3, 2, 32, st.tobytes())
if 'aiff' in what:
    import soundfile as sf
    for name, fmt in (('i16.aiff', 'AIFF'), ('i16.flac', 'FLAC')):
        sf.write(name, s16, rate, subtype='PCM_16', format=fmt)
for name, a in (('i16', s16 / 32768.0), ('f32', st[:, 0].astype(np.float64))):
    if 'npy' in what:
        np.save(name + '.npy', a)
    if 'text' in what:
        text(name + '.txt', a)
