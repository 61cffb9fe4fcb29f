// The bake folder travels in the request header "x-output-bake-directory" of
// each raw frame. Header values must be visible ASCII, and a folder under a
// home folder with a Korean or accented name is not, so the folder is sent
// percent-encoded (UTF-8 bytes as %XX); the native side decodes it. Visible
// ASCII other than "%" stays as it is, so a plain path reads unchanged.

export const BAKE_DIRECTORY_HEADER = "x-output-bake-directory";

const HEX = "0123456789ABCDEF";

export function encode_bake_directory_header(directory: string): string {
  let encoded = "";
  for (const byte of new TextEncoder().encode(directory)) {
    if (byte > 0x20 && byte < 0x7f && byte !== 0x25) {
      encoded += String.fromCharCode(byte);
    } else {
      encoded += "%" + HEX[byte >> 4] + HEX[byte & 15];
    }
  }
  return encoded;
}

// The headers of one raw frame request for the folder.
export function bake_frame_headers(directory: string): Record<string, string> {
  return { [BAKE_DIRECTORY_HEADER]: encode_bake_directory_header(directory) };
}
