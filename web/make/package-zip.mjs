// Packs a built page folder for a school's platform, as two zip files beside the folder:
//   nubbo123-scorm.zip    the page as a SCORM 1.2 package: imsmanifest.xml at the top, naming
//                         index.html as the one SCO and listing every file (Moodle and other LMSs
//                         import it as it is);
//   nubbo123-kolibri.zip  the same files as an HTML5 app for Kolibri Studio (index.html at the top).
// Every path in the page is relative, so both run from wherever the platform unpacks them. The
// entries are stored with a fixed date, so the same build gives the same bytes.
//   node web/make/package-zip.mjs PAGE_FOLDER [OUTPUT_FOLDER]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const DOS_TIME = 0;                          // 00:00:00
const DOS_DATE = (0 << 9) | (1 << 5) | 1;    // 1980-01-01

// A zip of `entries` ([{ name, data }]), deflated where that is smaller.
export function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const deflated = zlib.deflateRawSync(data, { level: 9 });
    const stored = deflated.length >= data.length;
    const body = stored ? data : deflated;
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);  // names in UTF-8
    local.writeUInt16LE(stored ? 0 : 8, 8);
    local.writeUInt16LE(DOS_TIME, 10);
    local.writeUInt16LE(DOS_DATE, 12);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(0, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(stored ? 0 : 8, 10);
    central.writeUInt16LE(DOS_TIME, 12);
    central.writeUInt16LE(DOS_DATE, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, body);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + body.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

function filesUnder(folder, prefix = '') {
  const files = [];
  for (const entry of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) files.push(...filesUnder(folder, relative));
    else if (entry.isFile()) files.push(relative);
  }
  return files.sort();
}

function xmlText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The SCORM 1.2 manifest: one organization, one item, one SCO resource listing every file.
export function manifest(files) {
  const list = files.map((file) => `      <file href="${xmlText(file)}"/>`).join('\n');
  return `<?xml version="1.0" encoding="UTF-8"?>
<manifest identifier="nubbo123" version="1.0"
    xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2"
    xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://www.imsproject.org/xsd/imscp_rootv1p1p2 imscp_rootv1p1p2.xsd http://www.imsglobal.org/xsd/imsmd_rootv1p2p1 imsmd_rootv1p2p1.xsd http://www.adlnet.org/xsd/adlcp_rootv1p2 adlcp_rootv1p2.xsd">
  <metadata>
    <schema>ADL SCORM</schema>
    <schemaversion>1.2</schemaversion>
  </metadata>
  <organizations default="nubbo123-course">
    <organization identifier="nubbo123-course">
      <title>Nubbo 123</title>
      <item identifier="nubbo123-game" identifierref="nubbo123-page" isvisible="true">
        <title>Nubbo 123: counting with Nubbo the cat</title>
      </item>
    </organization>
  </organizations>
  <resources>
    <resource identifier="nubbo123-page" type="webcontent" adlcp:scormtype="sco" href="index.html">
${list}
    </resource>
  </resources>
</manifest>
`;
}

const [folder, outArg] = process.argv.slice(2);
if (folder && process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const out = outArg ?? path.dirname(path.resolve(folder));
  const files = filesUnder(folder);
  if (!files.includes('index.html')) {
    console.error(`web/make/package-zip.mjs: ${folder} holds no index.html`);
    process.exit(1);
  }
  const entries = files.map((file) => ({ name: file, data: fs.readFileSync(path.join(folder, file)) }));
  fs.writeFileSync(path.join(out, 'nubbo123-scorm.zip'),
    zip([{ name: 'imsmanifest.xml', data: Buffer.from(manifest(files)) }, ...entries]));
  fs.writeFileSync(path.join(out, 'nubbo123-kolibri.zip'), zip(entries));
}
