# SPDX-License-Identifier: MIT
# The program's job on a recording as a numpy user would do it: the first
# channel's samples at full scale 1, read by SciPy's wavfile.read or by
# libsndfile's soundfile.read, or the variable x of a MAT-file by SciPy's
# loadmat; their count, mean and overall level; then
# numpy's rfft of each segment of WINDOW samples (1024 if not given) and
# the peak bin of its magnitudes.
#   python3 bench/peers/segments.py scipy|soundfile|loadmat FILE [WINDOW]
# With -check SAMPLES.npy in the window's place it only reads the file, and
# exits with status 1 unless the samples are the ones saved.
import sys
import numpy as np

how, name = sys.argv[1], sys.argv[2]
if how == 'scipy':
    from scipy.io import wavfile
    rate, d = wavfile.read(name)
    a = d if d.ndim == 1 else d[:, 0]
    if a.dtype == np.int16:
        a = a / 32768.0
elif how == 'loadmat':
    from scipy.io import loadmat
    a = loadmat(name)['x'].ravel()
else:
    import soundfile as sf
    d, rate = sf.read(name, dtype='float32')
    a = d if d.ndim == 1 else d[:, 0]
if len(sys.argv) > 4 and sys.argv[3] == '-check':
    sys.exit(0 if np.array_equal(a.astype(np.float64), np.load(sys.argv[4])) else 1)
m = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
a = a.astype(np.float32)
n = len(a)
mean = np.mean(a, dtype=np.float64)
rms = np.sqrt(np.mean(np.square(a, dtype=np.float64)))
for k in range(n // m):
    s = np.abs(np.fft.rfft(a[k * m:(k + 1) * m]))
    int(np.argmax(s[1:m // 2])) + 1
