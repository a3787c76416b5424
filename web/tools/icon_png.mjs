// node icon_png.mjs SIZE PIXELS FILE.png: the icon's pixels (vantor-page-icon's
// output) as a PNG with transparency. The same pixels give the same file.
import fs from 'node:fs';
import { PNG } from 'pngjs';

const [sizeText, pixels, file] = process.argv.slice(2);
const size = Number(sizeText);
const data = fs.readFileSync(pixels);
if (!Number.isInteger(size) || size < 1 || data.length !== size * size * 4) {
  console.error(`icon_png.mjs: ${pixels} does not hold ${sizeText} x ${sizeText} RGBA pixels`);
  process.exit(1);
}
const png = new PNG({ width: size, height: size });
data.copy(png.data);
fs.writeFileSync(`${file}.part`, PNG.sync.write(png, { deflateLevel: 9 }));
fs.renameSync(`${file}.part`, file);
