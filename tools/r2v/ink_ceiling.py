#!/usr/bin/python3
"""The best score an ink reader can reach on rendered test pages.

Every line, dash, arc and circle of a page's ground truth is moved onto the centre of its own ink
as the rendered page shows it; its kind, ends and sweep are kept, nothing is split and nothing
is added. A stroke drawn with whole pixels lies up to half a pixel off its exact place, so this
is the ceiling of any program that reads the page: score a converter against it, not against 1.

  ink_ceiling.py LIST.tsv OUTDIR [--vri PATH/vri.py]

LIST.tsv is the harness's page list (tiff, truth, dpi, condition columns); writes
OUTDIR/dxf/<page>.dxf and OUTDIR/vri_<dpi>_<condition>.json and prints one line a condition.
Needs numpy, Pillow and ezdxf."""
import argparse, csv, json, math, os, subprocess, sys
import numpy as np
from PIL import Image
import ezdxf

def load(tif):
    return np.array(Image.open(tif).convert('L')) < 128

def ink_centre(im, x, y, nx, ny, W):
    """Signed offset along (nx,ny) of the ink run through the point nearest (x,y), or None."""
    H, Wd = im.shape
    ts = np.arange(-2.5 * W - 2, 2.5 * W + 2, 0.05)
    px = np.floor(x + ts * nx).astype(int); py = np.floor(y + ts * ny).astype(int)
    ok = (px >= 0) & (px < Wd) & (py >= 0) & (py < H)
    ink = np.zeros(len(ts), bool); ink[ok] = im[py[ok], px[ok]]
    if not ink.any(): return None
    idx = np.nonzero(ink)[0]
    i0 = idx[np.argmin(np.abs(ts[idx]))]
    a = i0
    while a > 0 and ink[a - 1]: a -= 1
    b = i0
    while b < len(ts) - 1 and ink[b + 1]: b += 1
    if a == 0 or b == len(ts) - 1: return None
    if ts[b] - ts[a] > 1.6 * W + 1.5: return None   # crossing or blob: not this stroke alone
    return (ts[a] - 0.025 + ts[b] + 0.025) / 2

def fit_line(im, p, W):
    x1, y1, x2, y2 = p['x1'], p['y1'], p['x2'], p['y2']
    L = math.hypot(x2 - x1, y2 - y1)
    if L < 1e-6: return x1, y1, x2, y2
    ux, uy = (x2 - x1) / L, (y2 - y1) / L; nx, ny = -uy, ux
    ss, oo = [], []
    for s in np.arange(min(2 * W, L / 3), L - min(2 * W, L / 3) + 1e-9, 1.0):
        o = ink_centre(im, x1 + s * ux, y1 + s * uy, nx, ny, W)
        if o is not None: ss.append(s); oo.append(o)
    if len(ss) < 2: return x1, y1, x2, y2
    ss, oo = np.array(ss), np.array(oo)
    med = np.median(oo); keep = np.abs(oo - med) < 0.75
    if keep.sum() >= 2: ss, oo = ss[keep], oo[keep]
    if len(ss) >= 2 and ss.max() - ss.min() > 1:
        k, c = np.polyfit(ss, oo, 1)
    else:
        k, c = 0.0, float(np.mean(oo))
    o1, o2 = c, c + k * L
    return x1 + o1 * nx, y1 + o1 * ny, x2 + o2 * nx, y2 + o2 * ny

def fit_circle(im, p, W, a0=0.0, a1=360.0):
    cx, cy, r = p['cx'], p['cy'], p['r']
    sweep = (a1 - a0) % 360 or 360
    n = max(8, int(2 * math.pi * r * sweep / 360))
    th, oo = [], []
    for i in range(n + 1):
        t = math.radians(a0 + sweep * i / n)
        o = ink_centre(im, cx + r * math.cos(t), cy + r * math.sin(t), math.cos(t), math.sin(t), W)
        if o is not None: th.append(t); oo.append(o)
    if len(th) < 3: return cx, cy, r
    th, oo = np.array(th), np.array(oo)
    med = np.median(oo); keep = np.abs(oo - med) < 0.75
    if keep.sum() >= 3: th, oo = th[keep], oo[keep]
    A = np.stack([np.ones_like(th), np.cos(th), np.sin(th)], 1)
    if sweep < 60: A = A[:, :1]
    sol = np.linalg.lstsq(A, oo, rcond=None)[0]
    dr = sol[0]; dx = sol[1] if len(sol) > 1 else 0.0; dy = sol[2] if len(sol) > 2 else 0.0
    return cx + dx, cy + dy, r + dr

def main(gt_path, tif, out):
    """Writes the page's figures moved onto their ink as a DXF in page millimetres."""
    gt = json.load(open(gt_path)); im = load(tif)
    dpi = gt['page']['dpi']; Hpx = gt['page']['height_px']; s = 25.4 / dpi
    doc = ezdxf.new('R2000'); msp = doc.modelspace()
    for p in gt['primitives']:
        q = p['px']; W = q.get('width', 2.0) or 2.0
        if p['kind'] in ('line', 'dash'):   # a dash is a short line of its own
            x1, y1, x2, y2 = fit_line(im, q, W)
            msp.add_line((x1 * s, (Hpx - y1) * s), (x2 * s, (Hpx - y2) * s))
        elif p['kind'] == 'circle':
            cx, cy, r = fit_circle(im, q, W)
            msp.add_circle((cx * s, (Hpx - cy) * s), r * s)
        elif p['kind'] == 'arc':
            cx, cy, r = fit_circle(im, q, W, q['start'], q['end'])
            msp.add_arc((cx * s, (Hpx - cy) * s), r * s, p['mm']['start'], p['mm']['end'])
    doc.saveas(out)

def run():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('list'); ap.add_argument('outdir')
    ap.add_argument('--vri', default=os.path.join(os.path.dirname(__file__), '../../../shared/verify/vri.py'))
    a = ap.parse_args()
    base = os.path.dirname(os.path.abspath(a.list))
    os.makedirs(os.path.join(a.outdir, 'dxf'), exist_ok=True)
    groups = {}
    with open(a.list) as f:
        for row in csv.DictReader(f, delimiter='\t'):
            tif, gt = (os.path.join(base, row[k]) for k in ('tiff', 'truth'))
            out = os.path.join(a.outdir, 'dxf', os.path.splitext(os.path.basename(tif))[0] + '.dxf')
            main(gt, tif, out)
            groups.setdefault((int(float(row['dpi'])), row['condition']), []).extend([gt, out])
    for (dpi, cond), pairs in sorted(groups.items()):
        js = os.path.join(a.outdir, 'vri_%d_%s.json' % (dpi, cond))
        subprocess.run([sys.executable, a.vri, *pairs, '-q', '--json', js], check=True, stdout=subprocess.DEVNULL)
        v = json.load(open(js))['aggregate']['all']['VRI']
        print('%d dpi %s: %d pages, ceiling VRI %.3f' % (dpi, cond, len(pairs) // 2, v))

if __name__ == '__main__':
    run()
